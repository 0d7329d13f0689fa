// The keyboard: keys as the PC delivered them.
//
// A key is a one-byte string for a character key (code page 437), or two
// bytes, 0 and the PC scan code, for a key without a character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "keys.h"
#include "terminal.h"
#include "text.h"

namespace quolt {

// "" when no key is waiting, else the next key. Never waits.
Text pollKey();

// Blocks until a key arrives and returns it. When the input has ended (input
// that is not a terminal, read to its end) it returns Enter at once.
Text waitKey();

// The bytes the key waitKey or pollKey returned last was made of, as they
// came (the locale's bytes for a character); "" for the Enter that stands for the end of
// the input.
std::string lastKeyTyped();

// True when the key waitKey or pollKey returned last is a character typed as
// its glyph (♪, ♥, ◘, ← give 13, 3, 8, 27): a character of the line, never
// the key of its code (Enter, Ctrl-C, Backspace, Escape).
bool lastKeyIsGlyph();

// True once the input has ended: no key will ever arrive.
bool keyboardInputEnded();

// When the keys come from the terminal on standard input, puts it in raw
// mode for as long as the holder lives (a holder already holding is left as
// it is); otherwise leaves the holder empty.
void holdRawInput(std::optional<RawInputScope>& holder);

}  // namespace quolt
