// Code page 437, the program's own character set, its glyphs, and its
// conversions to and from UTF-8. The system's text goes through
// system_text.h, which uses these in a UTF-8 locale and in the C and POSIX
// locales.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quolt {

// The Unicode character shown for a code page 437 byte: the full glyph set,
// with faces and arrows for 1 to 31 and the house for 127. Byte 0 and 32 are
// blanks.
char32_t cp437Glyph(unsigned char byte);

// The same glyph as UTF-8 (1 to 3 bytes).
std::string_view cp437GlyphUtf8(unsigned char byte);

// The code page 437 byte for a Unicode character, or -1 when it has none.
// ASCII characters, control characters included, stand for themselves; the
// glyphs of 1 to 31 and 127 give those bytes too.
int cp437FromCodePoint(char32_t codePoint);

// Decodes one UTF-8 sequence at the start of bytes. Returns its length (0 for
// an empty input) and stores the character; a byte that does not start a
// valid, complete sequence has length 1 and is returned as invalid.
struct Utf8Char {
    std::size_t length;
    char32_t codePoint;
    bool valid;
};
Utf8Char decodeUtf8(std::string_view bytes);

// True when UTF-8 text holds a character code page 437 has no byte for
// (bytes that are not valid UTF-8 do not count).
bool holdsCharacterOutsideCp437(std::string_view utf8);

// UTF-8 text to code page 437: each character to its byte, a character
// outside the code page to "?", bytes that are not valid UTF-8 unchanged.
std::string cp437FromUtf8(std::string_view utf8);

// Code page 437 text to UTF-8 for the system: ASCII (controls included) as
// itself, 128 to 255 as their characters.
std::string utf8FromCp437(std::string_view cp437);

}  // namespace quolt
