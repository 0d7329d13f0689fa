// The help page: three screens of fixed text, shown from the menu (key 9) or
// from the command line. The heading, the colour and the ending depend on
// whether the run has a command tail; the text and the two waits between the
// screens are the same in both.
#include "help_page.h"

#include <algorithm>
#include <cstddef>

#include "environment.h"
#include "error_policy.h"
#include "keyboard.h"
#include "program_state.h"
#include "screen.h"
#include "screen_lines.h"

namespace quolt {
namespace {

constexpr int MENU_HELP_COLOUR = 11;
constexpr int COMMAND_LINE_COLOUR = 7;

// Waits for any key; the key is thrown away. The page of a command-line
// run whose output nobody watches (a pipe, a file) is written in full
// without waiting: no key could be meant for a screen that is not shown.
void waitForAnyKey() {
    if (programState.commandLineMode == 1 && !screenIsSeen()) {
        return;
    }
    presentScreen();
    (void)waitKey();
}

}  // namespace

void writeHelpHeading() {
    if (programState.commandLineMode == 0) {
        runStep([] { setForeground(MENU_HELP_COLOUR); });
        writeText("9 - Help");
    } else {
        runStep([] { setForeground(COMMAND_LINE_COLOUR); });
        writeText("Quolt Version 1.04 Help");
    }
    newLine();
    newLine();
}

void writeHelpScreen(int screenNumber) {
    if (screenNumber == 1) {
        writeLines({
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
        });
    } else if (screenNumber == 2) {
        writeLines({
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
        });
    } else {
        writeLines({"", "", ""});
        const std::array<std::string, 4> contact = contactBlock();
        writeLines({contact[0], contact[1], contact[2], contact[3]});
        writeLines({"", "", "", "", "", "", "", ""});
    }
}

std::array<std::string, 4> contactBlock() {
    const std::string documentation = "Documentation: quolt(1), ";
    std::string readme = installedReadme();
    // A name the line cannot hold, or one the screen would show in other
    // characters, is left to the plain name.
    const bool plain =
        std::all_of(readme.begin(), readme.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (readme.empty() || !plain ||
        documentation.size() + readme.size() >= static_cast<std::size_t>(SCREEN_COLUMNS)) {
        readme = "README.md";
    }
    return {"Quolt 1.04 for Linux terminals", "Free software under the MIT licence",
            "Scrambles files with a password; it is no encryption", documentation + readme};
}

void showHelpPage() {
    clearScreen();
    writeHelpHeading();
    writeHelpScreen(1);
    waitForAnyKey();
    clearScreen();
    writeHelpScreen(2);
    waitForAnyKey();
    clearScreen();
    writeHelpScreen(3);
    if (programState.commandLineMode == 0) {
        writeText("Press any key to continue...");
        newLine();
        waitForAnyKey();
        return;  // back to the top of the main cycle, which shows the menu
    }
    runStep([] { setForeground(COMMAND_LINE_COLOUR); });
    endProgram(programState.exitStatus);
}

}  // namespace quolt
