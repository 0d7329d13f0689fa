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

void showHelpPage();

}  // namespace quolt
