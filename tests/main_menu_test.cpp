// The main menu: its screen, and the operation each key starts.
#include "main_menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "error_policy.h"
#include "files.h"
#include "keyboard.h"
#include "menu_banner.h"
#include "program_state.h"
#include "screen.h"
#include "support/console_support.h"
#include "support/scoped_settings.h"
#include "support/screen_rows.h"
#include "support/terminal_keys.h"
#include "support/test_support.h"

namespace quolt {
namespace {

using test::rowsBlank;
using test::rowShows;

TEST(MainMenu, ScreenHoldsRows1To23InTheirColoursAndTheCursorWaitsOnRow24) {
    struct Item {
        const char* label;
        int colour;
    };
    const std::array<Item, 10> items = {{{"1 - Scramble", 4},
                                         {"2 - Unscramble", 5},
                                         {"3 - Double scramble", 6},
                                         {"4 - Double unscramble", 8},
                                         {"5 - Change directory", 9},
                                         {"6 - View files in current directory", 10},
                                         {"7 - View a file", 3},
                                         {"8 - DOS Shell", 13},
                                         {"9 - Help", 12},
                                         {"0 - Exit", 11}}};
    test::ScratchDirectory scratch;
    for (const bool atRoot : {false, true}) {
        SCOPED_TRACE(atRoot ? "at the root" : "in a directory");
        if (atRoot) {
            ASSERT_EQ(chdir("/"), 0);
        }
        setForeground(12);  // the screen is cleared in the colour left behind
        drawMainMenu();
        for (std::size_t line = 0; line < BANNER_LINES; ++line) {
            EXPECT_TRUE(rowShows(static_cast<int>(line) + 1, MENU_BANNER[line], 9, 12));
        }
        EXPECT_TRUE(rowsBlank(7, 7, 12));
        EXPECT_TRUE(rowShows(8, "Quolt Version 1.04 ", 3, 12));  // the last blank written too
        EXPECT_TRUE(rowsBlank(9, 9, 12));
        EXPECT_TRUE(rowShows(10, "Input your choice:", 2, 12));
        EXPECT_TRUE(rowsBlank(11, 11, 12));
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_TRUE(rowShows(12 + static_cast<int>(i), items[i].label, items[i].colour, 12));
        }
        EXPECT_TRUE(rowsBlank(22, 22, 12));
        const std::string directory = atRoot ? "C:\\" : currentDirectory();
        EXPECT_TRUE(rowShows(23, "Current dir: " + directory, 14, 12));
        EXPECT_TRUE(rowsBlank(24, 25, 12));
        EXPECT_EQ(test::liveModel().cursorRow, 24);
        EXPECT_EQ(test::liveModel().cursorColumn, 1);
    }
}

// Every key starts an operation; each is known by the screen it leaves
// (with the colour the screen was cleared in, that is the colour the menu
// left for it) and whether it ended the run.
TEST(MainMenu, EachKeyStartsItsOperation) {
    struct Case {
        std::string keys;  // the menu's key, then what the operation reads
        bool ends;         // the run ends (Exit)
        int row;           // a row of the screen the operation leaves
        std::string text;  // its text
        int colour;        // its colour
        int clearColour;   // the colour of the blank last row
    };
    const std::string bye = "Bye!";
    const std::vector<Case> cases = {
        {"1missing\r", false, 1, "1 - Scramble", 10, 10},
        {"2missing\r", false, 1, "2 - Unscramble", 10, 10},
        {"3missing\r", false, 1, "3 - Double scramble", 10, 10},
        {"4missing\r", false, 1, "4 - Double unscramble", 10, 10},
        {"5\r", false, 1, "5 - Change directory", 12, 10},
        {"6\rk", false, 1, "6 - View files in current directory", 12, 10},
        {"71none\rk", false, 1, "7 - View a file (text file)", 10, 10},
        {"8", false, 1, "8 - DOS Shell", 7, 7},
        {"9abc", false, 16, "Press any key to continue...", 11, 11},
        {"0", true, 16, bye, 14, 7},
        {"x", true, 16, bye, 14, 7},
        {" ", true, 16, bye, 14, 7},
        {";", true, 16, bye, 14, 7},
        {"\r", true, 16, bye, 14, 7},
        {"\t", true, 16, bye, 14, 7},
        {"\x7f", true, 16, bye, 14, 7},    // Backspace
        {"\x1b", true, 16, bye, 14, 7},    // Escape
        {"\x1bOP", true, 16, bye, 14, 7},  // F1
        {"\x1b[A", true, 16, bye, 14, 7},  // cursor up
        {"", true, 16, bye, 14, 7},        // the input has ended: Enter
    };
    const test::ScopedSetting pager("PAGER", "cat");
    const test::ScopedSetting comspec("COMSPEC", "/bin/true");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        test::ScratchDirectory scratch;
        const test::TerminalKeys keys(c.keys);
        bool ended = false;
        {
            const test::SilencedOutput quiet;
            try {
                runMainMenu();
            } catch (const ProgramEnded& end) {
                ended = true;
                EXPECT_EQ(end.status, 0);
            }
        }
        EXPECT_EQ(ended, c.ends);
        EXPECT_TRUE(rowShows(c.row, c.text, c.colour));
        EXPECT_TRUE(rowsBlank(25, 25, c.clearColour));
    }
}

TEST(MainMenu, TheKeyIsHeldInSourceNameWhenTheOperationStarts) {
    const std::vector<std::pair<std::string, Text>> cases = {{"0", "0"},
                                                             {"q", "q"},
                                                             {"\x1bOP", std::string("\0;", 2)},
                                                             {"\x1b[B", std::string("\0P", 2)}};
    for (const auto& [bytes, key] : cases) {
        test::ScratchDirectory scratch;
        const test::TerminalKeys keys(bytes);
        EXPECT_THROW(runMainMenu(), ProgramEnded);
        EXPECT_EQ(programState.sourceName, key);
    }
}

}  // namespace
}  // namespace quolt
