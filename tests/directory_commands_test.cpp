// Change directory, list files, the command shell and the exit screen.
#include "directory_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "error_policy.h"
#include "exit_command.h"
#include "files.h"
#include "help_page.h"
#include "keyboard.h"
#include "screen.h"
#include "shell_command.h"
#include "support/console_support.h"
#include "support/scoped_settings.h"
#include "support/screen_rows.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::rowsBlank;
using test::rowShows;

// The path as the program writes it: C:, then the directories with "\".
std::string dosPath(const fs::path& path) {
    std::string text = path.string();
    for (char& c : text) {
        c = c == '/' ? '\\' : c;
    }
    return "C:" + text;
}

TEST(ChangeDirectoryCommand, DriveAndDirectoryAreTwoIndependentSteps) {
    test::ScratchDirectory scratch;
    const fs::path root = fs::canonical(scratch.path());
    fs::create_directories(root / "Sub" / "deep");
    fs::create_directories(root / "2nd");
    struct Case {
        std::string typed;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"", root},             // the current directory again
        {"sub", root / "Sub"},  // letter of a drive in range, then the name
        {"SUB\\deep", root / "Sub" / "deep"},
        {"2nd", root / "2nd"},  // a digit names no drive; the directory still changes
        {dosPath(root / "Sub").substr(2), root / "Sub"},  // a backslash names no drive either
        {dosPath(root / "Sub"), root / "Sub"},            // as in the prompt's example
        {"missing", root},                                // stays where it was
        {"s*b", root},
    };
    for (const Case& c : cases) {
        fs::current_path(root);
        test::scriptKeys(c.typed + "\r");
        changeDirectoryCommand();
        EXPECT_EQ(fs::current_path(), c.expected) << "typed: " << c.typed;
    }
}

TEST(ChangeDirectoryCommand, ScreenIsTheHeadingTheDirectoryAndThePrompt) {
    test::ScratchDirectory scratch;
    setForeground(10);  // as the menu leaves it
    test::scriptKeys("\r");
    changeDirectoryCommand();
    // Nothing is written after the change.
    EXPECT_TRUE(test::promptScreenShows("5 - Change directory",
                                        "Input new directory (e.g. 'c:\\dos'):", 12, 10));
    EXPECT_EQ(test::liveModel().cursorRow, 6);
    EXPECT_EQ(test::liveModel().cursorColumn, 1);
}

TEST(ListFilesCommand, AsksForTheSpecificationThenWaitsForOneKey) {
    test::ScratchDirectory scratch;
    test::writeFile("a.txt", "a");
    const test::ScopedSetting pager("PAGER", "cat");
    setForeground(10);
    test::writeFile("b.dat", "b");
    test::scriptKeys("*.txt\rkz");
    {
        const test::RedirectedOutput captured("listing.out");
        listFilesCommand();
    }
    EXPECT_TRUE(test::promptScreenShows("6 - View files in current directory",
                                        "Input viewing specifications (e.g. '*.txt'):*.txt", 12,
                                        10));
    EXPECT_EQ(pollKey(), "z");  // the wait took one key and wrote nothing
    // The interpreter was handed a listing it carries out: the matching names only.
    const std::string listing = test::readFile("listing.out");
    EXPECT_NE(listing.find("a.txt"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("b.dat"), std::string::npos) << listing;
}

TEST(ShellCommand, HeadingAndHintInColour7ThenTheInterpreterAndBackAtOnce) {
    // One interpreter that runs and ends, one that cannot be started.
    for (const char* interpreter : {"/bin/true", "/nonexistent/shell"}) {
        SCOPED_TRACE(interpreter);
        test::ScratchDirectory scratch;
        const test::ScopedSetting comspec("COMSPEC", interpreter);
        setForeground(7);  // as the menu leaves it
        test::scriptKeys("z");
        shellCommand();
        EXPECT_TRUE(rowShows(1, "8 - DOS Shell", 7, 7));
        EXPECT_TRUE(rowsBlank(2, 2, 7));
        EXPECT_TRUE(rowShows(3, "To return to Quolt, type EXIT ...", 7, 7));
        EXPECT_TRUE(rowsBlank(4, 25, 7));
        // No line end after the hint, and no wait after the interpreter.
        EXPECT_EQ(test::liveModel().cursorRow, 3);
        EXPECT_EQ(test::liveModel().cursorColumn, 34);
        EXPECT_EQ(pollKey(), "z");
    }
}

TEST(ExitCommand, SixteenRowsInFiveColoursThenColour7AndTheEnd) {
    test::ScratchDirectory scratch;
    setForeground(7);  // as the menu leaves it
    writeText("old text");
    int status = -1;
    try {
        exitCommand();
    } catch (const ProgramEnded& ended) {
        status = ended.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(rowsBlank(1, 3, 7));
    for (int line = 0; line < 4; ++line) {
        EXPECT_TRUE(rowShows(4 + line, contactBlock()[static_cast<std::size_t>(line)], 11, 7));
    }
    EXPECT_TRUE(rowsBlank(8, 15, 7));
    EXPECT_TRUE(rowShows(16, "Bye!", 14, 7));
    EXPECT_TRUE(rowsBlank(17, 25, 7));
    EXPECT_EQ(test::liveModel().colour, 7);
    EXPECT_EQ(test::liveModel().cursorRow, 17);
    EXPECT_EQ(test::liveModel().cursorColumn, 1);
}

}  // namespace
}  // namespace quolt
