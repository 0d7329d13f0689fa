// The passwords of a Linux command-line run: from the terminal (hidden,
// asked twice when scrambling), a file, a descriptor or the environment,
// never from the arguments; converted exactly as the old command line
// converts its password token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "linux_command_line.h"
#include "text.h"

namespace quolt {

struct RunPasswords {
    Text first;           // code page 437, as the key schedule takes it
    Text second;          // the second password of -d
    std::string problem;  // why the run cannot go on; "" when both are usable
    bool cut = false;     // a password was longer than 255 characters: its first 255 count
};

// The first `count` lines of a text, without their line ends ("\n", or
// "\r\n" as an editor elsewhere writes it); fewer when the text has fewer.
std::vector<std::string> passwordLines(std::string_view text, std::size_t count);

// One typed password (the locale's text) as the key schedule takes it, its
// first 255 characters; problem names what makes it unusable (empty, a
// character code page 437 lacks).
RunPasswords convertPassword(std::string_view typed, std::string_view which);

// Gets and converts the passwords the command asks for.
RunPasswords obtainPasswords(const LinuxCommand& command);

}  // namespace quolt
