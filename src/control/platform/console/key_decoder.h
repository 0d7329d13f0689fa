// Turning the bytes a terminal or a pipe sends into the PC's keys.
//
// A key is a one-byte string for a character key (code page 437) or two
// bytes, 0 and the PC scan code, for a key without a character (see
// keyboard.h). The decoders are pure: they look at the bytes read so far and
// are told whether more may still arrive.
#pragma once

#include <cstddef>
#include <string_view>

#include "text.h"

namespace quolt {

// How long the rest of an escape sequence may take to arrive: an Escape with
// nothing after it for this long is the Escape key itself.
constexpr int ESCAPE_TIMEOUT_MILLISECONDS = 50;

// The key a terminal's Ctrl-C byte gives; the keyboard turns it into an
// interrupt instead of delivering it.
constexpr char KEY_INTERRUPT = 3;

// One step of decoding.
struct DecodedKey {
    std::size_t consumed = 0;  // bytes used; 0 when they begin a key that is not complete yet
    Text key;                  // the key; "" when the bytes are no key (a reply, a report)
    // The key is a character typed as its glyph (♪, ♥, ◘, ←): the code it
    // stands for, never the key of that code (Enter, Ctrl-C, Backspace,
    // Escape).
    bool glyph = false;
};

// The first key of bytes read from a terminal in raw mode: characters in
// the locale's set, CR as Enter, LF as Ctrl-J (10), DEL and BS as
// Backspace, and the escape sequences of xterm, VT220, rxvt, the Linux
// console and tmux/screen with their modifiers (key_table.h). A sequence the table does not know is
// still one key without a character; what no key sends (replies to queries,
// focus reports, paste markers) is no key. When moreMayCome is false an
// incomplete start is settled at once: a lone Escape is the Escape key,
// Escape and a bare introducer Alt with it, a cut-off sequence one unknown
// key, a cut-off UTF-8 character its first byte.
DecodedKey decodeTerminalKey(std::string_view bytes, bool moreMayCome);

// The first key of bytes from input that is no terminal: every character a
// key (the locale's set to code page 437, invalid bytes as they are), "\n" and "\r"
// Enter, no escape sequences.
DecodedKey decodeStreamKey(std::string_view bytes, bool moreMayCome);

}  // namespace quolt
