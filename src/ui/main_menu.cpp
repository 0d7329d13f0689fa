// The main menu: one fixed, coloured screen, one key, one operation.
#include "main_menu.h"

#include <array>
#include <string_view>

#include "directory_commands.h"
#include "exit_command.h"
#include "file_viewer.h"
#include "files.h"
#include "help_page.h"
#include "keyboard.h"
#include "menu_banner.h"
#include "passes.h"
#include "program_state.h"
#include "screen.h"
#include "screen_lines.h"
#include "shell_command.h"
#include "text.h"

namespace quolt {
namespace {

constexpr int BANNER_COLOUR = 9;
constexpr int VERSION_COLOUR = 3;
constexpr int CHOICE_COLOUR = 2;
constexpr int DIRECTORY_COLOUR = 14;
constexpr int WAIT_COLOUR = 10;  // the colour the operations 1 to 7 and 9 start in
constexpr int PLAIN_COLOUR = 7;  // the colour the shell and Exit start in

struct MenuItem {
    std::string_view label;  // as written on the screen; its first byte is the key
    int colour;              // foreground of the label
};

// The items in screen order.
constexpr std::array<MenuItem, 10> MENU_ITEMS = {{
    {"1 - Scramble", 4},
    {"2 - Unscramble", 5},
    {"3 - Double scramble", 6},
    {"4 - Double unscramble", 8},
    {"5 - Change directory", 9},
    {"6 - View files in current directory", 10},
    {"7 - View a file", 3},
    {"8 - DOS Shell", 13},
    {"9 - Help", 12},
    {"0 - Exit", 11},
}};

}  // namespace

void drawMainMenu() {
    clearScreen();
    setForeground(BANNER_COLOUR);
    writeMenuBanner();
    newLine();
    setForeground(VERSION_COLOUR);
    writeLines({"Quolt Version 1.04 ", ""});
    setForeground(CHOICE_COLOUR);
    writeLines({"Input your choice:", ""});
    for (const MenuItem& item : MENU_ITEMS) {
        setForeground(item.colour);
        writeLine(item.label);
    }
    newLine();
    setForeground(DIRECTORY_COLOUR);
    writeLine("Current dir: " + currentDirectory());
}

void runMainMenu() {
    ProgramState& state = programState;
    drawMainMenu();
    state.sourceName.clear();
    setForeground(WAIT_COLOUR);
    state.sourceName = waitKey();
    // A digit key has its digit; every other key, the two-byte keys without a
    // character included, has the value 0.
    const double choice = numericValue(state.sourceName);
    if (choice == 1) {
        runSinglePass(Direction::Scramble, Entry::Menu);
    } else if (choice == 2) {
        runSinglePass(Direction::Unscramble, Entry::Menu);
    } else if (choice == 3) {
        runDoublePass(Direction::Scramble, Entry::Menu);
    } else if (choice == 4) {
        runDoublePass(Direction::Unscramble, Entry::Menu);
    } else if (choice == 5) {
        changeDirectoryCommand();
    } else if (choice == 6) {
        listFilesCommand();
    } else if (choice == 7) {
        viewFile();
    } else if (choice == 9) {
        showHelpPage();
    } else {
        setForeground(PLAIN_COLOUR);
        if (choice == 8) {
            shellCommand();
        } else if (choice == 0) {
            exitCommand();
        }
    }
}

}  // namespace quolt
