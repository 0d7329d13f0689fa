// The help page: its three screens on the model, the heading and colour by
// mode, the key waits and the two endings.
#include "help_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_policy.h"
#include "keyboard.h"
#include "program_state.h"
#include "screen.h"
#include "support/console_support.h"
#include "support/test_support.h"
#include "text.h"

namespace quolt {
namespace {

// Seventeen rows compared letter for letter, so the spelling must match what the page writes. The
// fourth row ends in a blank, which the text comparison trims but the colour check still reaches.
const std::vector<std::string> SCREEN_1 = {
    "Main menu:",
    "",
    "Files are scrambeled using your password which is not written in the file, so",
    "it is impossible to unscramble them without the password. ",
    "",
    "To scramble a file choose 1 (Scramble) and type in the name of a file you want",
    "to scramble, next type in the new file name or just press ENTER to overwrite",
    "this one. Double scramble is the same thing only the file is scrambeled for two",
    "different passwords. To unscramble select 2 (Unscramble) and type in the name",
    "of the scrambeled file and the name of the destination file if you wish not to",
    "overwrite the original one.",
    "",
    "You can change the current directory or view names of files or the files",
    "themselves or jump to DOS shell by choosing one of the other options in the",
    "main menu.",
    "",
    "Press any key for next page...",
};

const std::vector<std::string> SCREEN_2 = {
    "Quolt can be also controlled from the command line. Here is the syntax:",
    "",
    "quolt /function file1 [file2] [{/password/,/1password1/2password2/}]",
    "",
    "functions are:",
    "/S - scramble, /U - unscramble, /DS double scramble, /DU - double unscramble",
    "/H - display this help.",
    "",
    "Here's an example, file1 is 'test.txt' file2 is omitted to overwrite file1, ",
    "function is scramble and pasword is 'mopel'",
    "",
    "quolt /S test.txt /mopel/",
    "",
    "Here file1 is 'test.txt', file2 is 'test1.txt', function is double scramble,",
    "and the passwords are 'mopel' and 'dune'",
    "",
    "quolt /DS test.txt test1.txt /1mopel/2dune/",
    "",
    "Press any key for next page...",
};

// Screen 3 as far as its last blank line: the contact block on rows 4 to 7.
std::vector<std::string> screen3() {
    // Fifteen empty rows, of which the loop fills indexes 3 to 6. A caller that passes the result
    // on unchanged therefore expects the cursor on row 16.
    std::vector<std::string> rows(15);
    const std::array<std::string, 4> contact = contactBlock();
    for (std::size_t i = 0; i < contact.size(); ++i) {
        rows[3 + i] = contact[i];
    }
    return rows;
}

// Expects the model to show exactly these rows from row 1, all text in one
// colour (trailing blanks included: they were written, so they carry it), the
// rest of the screen blank and the cursor on the row after them.
void expectScreen(const std::vector<std::string>& rows, uint8_t colour) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        const std::size_t index = static_cast<std::size_t>(row - 1);
        const std::string expected = index < rows.size() ? rows[index] : "";
        EXPECT_EQ(test::rowText(row), trimRight(expected)) << "row " << row;
        for (int column = 1; column <= static_cast<int>(expected.size()); ++column) {
            EXPECT_EQ(test::cellAt(row, column).colour, colour)
                << "row " << row << " column " << column;
        }
    }
    EXPECT_EQ(test::liveModel().cursorRow, static_cast<int>(rows.size()) + 1);
    EXPECT_EQ(test::liveModel().cursorColumn, 1);
}

// Puts the heading and one blank row on top, so the 17 rows of the first screen become 19.
std::vector<std::string> withHeading(const std::string& heading,
                                     const std::vector<std::string>& rows) {
    std::vector<std::string> all = {heading, ""};
    all.insert(all.end(), rows.begin(), rows.end());
    return all;
}

TEST(HelpPage, ScreensByModeCellByCell) {
    struct Mode {
        int16_t commandLineMode;
        std::string heading;
        uint8_t colour;
    };
    // The mode picks both heading and colour: 0 gives colour 11, 1 gives colour 7.
    for (const Mode& mode : {Mode{0, "9 - Help", 11}, Mode{1, "Quolt Version 1.04 Help", 7}}) {
        SCOPED_TRACE(mode.heading);
        test::ScratchDirectory scratch;
        programState.commandLineMode = mode.commandLineMode;
        // 12 is neither of the expected colours, so a page that merely kept the current colour
        // would fail.
        ASSERT_TRUE(stepCompleted([] { setForeground(12); }));
        clearScreen();
        writeHelpHeading();
        writeHelpScreen(1);
        expectScreen(withHeading(mode.heading, SCREEN_1), mode.colour);
        clearScreen();
        writeHelpScreen(2);
        // No heading is expected here: it belongs to the first screen only, while the colour must
        // carry on after the clear.
        expectScreen(SCREEN_2, mode.colour);
        clearScreen();
        writeHelpScreen(3);
        expectScreen(screen3(), mode.colour);
    }
}

TEST(HelpPage, FromTheMenuThreeWaitsThenBackToTheCycle) {
    test::ScratchDirectory scratch;
    test::scriptKeys("abcd");
    EXPECT_NO_THROW(showHelpPage());
    std::vector<std::string> rows = screen3();
    rows.push_back("Press any key to continue...");
    expectScreen(rows, 11);
    EXPECT_EQ(test::liveModel().colour, 11);
    EXPECT_EQ(pollKey(), "d");  // exactly three keys were taken
}

TEST(HelpPage, OnTheCommandLineTwoWaitsThenEndsWithColour7AndTheStatus) {
    for (const int16_t status : {int16_t{0}, int16_t{2}}) {
        test::ScratchDirectory scratch;
        programState.commandLineMode = 1;
        programState.exitStatus = status;
        ASSERT_TRUE(stepCompleted([] { setForeground(12); }));
        test::scriptKeys("abc");
        int ended = -1;
        try {
            showHelpPage();
        } catch (const ProgramEnded& e) {
            ended = e.status;
        }
        EXPECT_EQ(ended, status);
        expectScreen(screen3(), 7);
        EXPECT_EQ(test::liveModel().colour, 7);
        EXPECT_EQ(pollKey(), "c");  // exactly two keys were taken
    }
}

}  // namespace
}  // namespace quolt
