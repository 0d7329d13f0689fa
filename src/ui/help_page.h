// The help page.
#pragma once

#include <array>

namespace quolt {

// Four neutral lines about the program, shown by the help page and the exit
// screen.
constexpr std::array<const char*, 4> CONTACT_BLOCK = {
    "Quolt 1.04 for Linux terminals",
    "Free software: use, copy and share it freely",
    "Scrambles files with a password; it is no encryption",
    "Documentation: README.md and the quolt(1) manual page",
};

// Shows the three screens, with a key wait after the first two. From the
// menu it ends with "Press any key to continue..." and a wait, and returns;
// in command-line mode it sets colour 7 and ends the program with
// programState.exitStatus.
void showHelpPage();

// The parts of the page, each written at the cursor (for tests): the heading
// with its colour and blank line, and screen 1, 2 or 3 as far as its last
// blank line.
void writeHelpHeading();
void writeHelpScreen(int screenNumber);

}  // namespace quolt
