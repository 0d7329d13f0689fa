// Lines of the menu's screens: a line of text with its line end, and the
// heading with the current directory that the prompting commands share.
#pragma once

#include <initializer_list>
#include <string_view>

namespace quolt {

// writeText of the text, then newLine ("" gives an empty line).
void writeLine(std::string_view text);

// writeLine of each text in turn.
void writeLines(std::initializer_list<std::string_view> texts);

// The heading, an empty line, "Current dir: " with the current directory,
// and an empty line, in the colour in force.
void writeHeadingWithDirectory(std::string_view heading);

}  // namespace quolt
