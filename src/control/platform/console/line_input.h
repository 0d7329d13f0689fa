// Line input at a prompt.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

namespace quolt {

// Shows prompt (and "? " when asked), reads one edited line of at most 255
// bytes from the keyboard, ends with a line break and returns the line's
// first field. Hidden input shows nothing. Never fails.
Text promptLine(std::string_view prompt, bool questionMark, bool hidden);

// A prompt's answer in full.
struct PromptAnswer {
    Text field;               // what promptLine returns
    std::string typed;        // the same field as typed (the locale's text, every character kept)
    bool cut = false;         // keys were dropped at the full line, and the field ran into them
    bool inputEnded = false;  // the input ended before a line was given (not even Enter)
};

// promptLine, telling also how the answer was typed.
PromptAnswer promptAnswer(std::string_view prompt, bool questionMark, bool hidden);

// The first field of a line: leading blanks (space, tab, line feed) skipped;
// a double-quoted field, or everything up to the first comma.
Text firstField(std::string_view line);

}  // namespace quolt
