// The help page.
#pragma once

#include <array>
#include <string>

namespace quolt {

// Four neutral lines about the program, shown by the help page and the exit
// screen. The last one names the installed README where there is one.
std::array<std::string, 4> contactBlock();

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
