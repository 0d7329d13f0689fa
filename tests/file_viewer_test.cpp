// The file viewer: the choice screen, the text view and the byte view's pages.
#include "file_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "error_policy.h"
#include "files.h"
#include "keyboard.h"
#include "program_state.h"
#include "screen.h"
#include "support/console_support.h"
#include "support/scoped_settings.h"
#include "support/screen_rows.h"
#include "support/test_support.h"

namespace quolt {
namespace {

using test::rowsBlank;
using test::rowShows;

constexpr std::string_view LAST_PROMPT = "Press any key to continue...";

// Runs a byte view of name with keys a, b, c, ... after the name, and returns
// how many of them the view took.
int byteViewKeysTaken(const std::string& name) {
    const std::string afterName = "abcdefgh";
    test::scriptKeys("2" + name + "\r" + afterName);
    viewFile();
    const Text next = pollKey();
    return next.empty() ? static_cast<int>(afterName.size())
                        : static_cast<int>(afterName.find(next[0]));
}

// The final page: `count` bytes of data from `first` on rows from 1, in
// colour 7, then the closing prompt at column 1 of promptRow, nothing else.
void expectFinalPage(const std::string& data, std::size_t first, std::size_t count, int promptRow) {
    for (std::size_t i = 0; i < count; ++i) {
        const Cell& cell = test::cellAt(static_cast<int>(i / 80) + 1, static_cast<int>(i % 80) + 1);
        ASSERT_EQ(cell.glyph, static_cast<unsigned char>(data[first + i])) << "byte " << first + i;
        ASSERT_EQ(cell.colour, 7) << "byte " << first + i;
    }
    const int dataRows = static_cast<int>((count + 79) / 80);
    EXPECT_TRUE(rowsBlank(dataRows + 1, promptRow - 1));
    EXPECT_TRUE(rowShows(promptRow, LAST_PROMPT, 11));
    EXPECT_TRUE(rowsBlank(promptRow + 1, 25));
    EXPECT_EQ(test::liveModel().cursorRow, promptRow);
    EXPECT_EQ(test::liveModel().cursorColumn, static_cast<int>(LAST_PROMPT.size()) + 1);
    EXPECT_EQ(test::liveModel().colour, 7);
}

TEST(ByteView, PagesOf1840BytesAndTheFinalPage) {
    struct Case {
        std::size_t length;
        int keysTaken;      // one per full page, one for the final page
        std::size_t first;  // offset of the final page
        int promptRow;      // row of "Press any key to continue..."
    };
    const std::vector<Case> cases = {
        {0, 1, 0, 1},         // an empty file: only the prompt
        {100, 1, 0, 3},       // a row and 20 columns, a line end
        {160, 1, 0, 4},       // two full rows leave an empty row before the line end's row
        {1840, 1, 0, 24},     // one full final page, the prompt right under it
        {1841, 2, 1840, 2},   // a full page, then one byte
        {3680, 2, 1840, 24},  // a full page, then a full final page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        test::ScratchDirectory scratch;
        const std::string data = test::everyByte(c.length);
        test::writeFile("data.bin", data);
        EXPECT_EQ(byteViewKeysTaken("data.bin"), c.keysTaken);
        expectFinalPage(data, c.first, c.length - c.first, c.promptRow);
        EXPECT_TRUE(programState.sourceName.empty());
    }
}

TEST(ByteView, NameThatCannotBeOpenedPagesByTheLengthOfTheViewBefore) {
    test::ScratchDirectory scratch;
    test::writeFile("data.bin", test::everyByte(1841));
    ASSERT_EQ(byteViewKeysTaken("data.bin"), 2);
    // An empty name cannot be opened: the last length (one full page and
    // one byte) is paged again, every page showing the single blank.
    EXPECT_EQ(byteViewKeysTaken(""), 2);
    expectFinalPage(" ", 0, 1, 2);
    // A missing name is created empty and shown as an empty file; the file
    // number is free again, so the open succeeds.
    EXPECT_EQ(byteViewKeysTaken("new.bin"), 1);
    expectFinalPage("", 0, 0, 1);
    EXPECT_EQ(std::filesystem::file_size("new.bin"), 0U);
    // After the empty file, a failing open shows a full final page of one
    // blank, the prompt right after it on row 1.
    EXPECT_EQ(byteViewKeysTaken("a*"), 1);
    EXPECT_EQ(test::rowText(1), " " + std::string(LAST_PROMPT));
    EXPECT_EQ(test::cellAt(1, 1).colour, 7);
    EXPECT_EQ(test::cellAt(1, 2).colour, 11);
    EXPECT_TRUE(rowsBlank(2, 25));
}

TEST(FileViewer, ChoiceScreenTakesOnlyOneOrTwo) {
    test::ScratchDirectory scratch;
    const std::string ignored = std::string("\x1b\rq 3\0;", 7);
    test::scriptKeys(ignored);
    int status = -1;
    try {
        viewFile();
    } catch (const ProgramEnded& ended) {
        status = ended.status;  // the input ended with no 1 or 2 in it
    }
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(rowShows(1, "7 - View a file", 10));
    EXPECT_TRUE(rowsBlank(2, 2));
    EXPECT_TRUE(rowShows(3, "Choose:", 10));
    EXPECT_TRUE(rowsBlank(4, 4));
    EXPECT_TRUE(rowShows(5, "1 - Text file", 10));
    EXPECT_TRUE(rowShows(6, "2 - Byte by byte", 10));
    EXPECT_TRUE(rowsBlank(7, 25));
    EXPECT_EQ(test::liveModel().cursorRow, 7);

    // The same keys before a 2 are passed over and the byte view follows.
    test::writeFile("empty.bin", "");
    test::scriptKeys(ignored + "2empty.bin\rz");
    viewFile();
    EXPECT_TRUE(rowShows(1, LAST_PROMPT, 11));
    EXPECT_EQ(pollKey(), "");
}

TEST(TextView, PromptsForTheNameAsTypedThenWaitsForOneKey) {
    test::ScratchDirectory scratch;
    test::writeFile("notes.txt", "hello\n");
    const test::ScopedSetting pager("PAGER", "cat");
    setForeground(12);
    test::scriptKeys("1Notes.TXT\rkz");
    {
        const test::RedirectedOutput captured("shown.out");
        viewFile();
    }
    EXPECT_TRUE(test::promptScreenShows("7 - View a file (text file)",
                                        "Name of file to view: Notes.TXT", 10, 10));
    EXPECT_EQ(programState.sourceName, "Notes.TXT");  // neither trimmed nor upper-cased
    EXPECT_EQ(pollKey(), "z");
    // The interpreter was handed a command it carries out: the file's text.
    EXPECT_NE(test::readFile("shown.out").find("hello\n"), std::string::npos);
}

TEST(FileViewer, ANameIsFoundAsTypedWhereTheProgramsTextCannotHoldIt) {
    test::ScratchDirectory scratch;
    // Both names are "??.txt" in the program's text; the first comes first
    // in byte order, so a lookup by that text finds it.
    test::writeFile("中国.txt", "china");
    test::writeFile("日本.txt", "nihon");
    const test::ScopedSetting pager("PAGER", "cat");

    test::scriptKeys("1日本.txt\rk");
    {
        const test::RedirectedOutput captured("shown.out");
        viewFile();
    }
    EXPECT_EQ(test::readFile("shown.out").find("china"), std::string::npos);
    EXPECT_NE(test::readFile("shown.out").find("nihon"), std::string::npos);

    test::scriptKeys("2日本.txt\rk");
    viewFile();
    EXPECT_TRUE(rowShows(1, "nihon", 7));

    // A name that does not exist is created as typed.
    test::scriptKeys("2新しい.bin\rk");
    viewFile();
    EXPECT_TRUE(std::filesystem::exists("新しい.bin"));
    EXPECT_FALSE(std::filesystem::exists("???.BIN") || std::filesystem::exists("???.bin"));
}

}  // namespace
}  // namespace quolt
