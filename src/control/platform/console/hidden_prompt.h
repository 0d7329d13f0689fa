// Asking for a secret on the controlling terminal, whatever standard input
// and output are: the password prompts of the Linux command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quolt {

// Shows the prompt on the controlling terminal and reads one line with the
// echo off; the line end is not part of the answer. Nothing when the input
// ended before a line end. Fails: there is no controlling terminal.
std::optional<std::string> askHidden(std::string_view prompt);

}  // namespace quolt
