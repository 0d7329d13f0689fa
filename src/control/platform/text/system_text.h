// The system's text (arguments, the environment, names on disk, what is
// typed on the terminal and what it shows) is in the character set of the
// user's locale; this is its boundary with code page 437, the program's own
// text. In a UTF-8 locale, and until another character set is taken, these
// are the UTF-8 conversions of cp437.h; the C and POSIX locales, which name
// no character set, are read as UTF-8 too. A character set of one byte a
// character that a locale names (ISO-8859-1, ISO-8859-15, KOI8-R) is
// converted through iconv; a glyph it lacks is shown as its nearest ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text.h"

namespace quolt {

// Takes the character set of the locale the environment names (LC_ALL,
// LC_CTYPE, LANG) for every conversion below; UTF-8 for the C and POSIX
// locales, and when none is set. The rest of the program keeps the C
// locale's rules (numbers, case, the system's messages).
void adoptLocaleCharacterSet();

// Takes a character set by its iconv name ("UTF-8", "ISO-8859-1", "KOI8-R",
// "ANSI_X3.4-1968"). False, and nothing changed, when iconv does not know
// it.
bool useCharacterSet(std::string_view name);

// Whether the character set in use is UTF-8.
bool characterSetIsUtf8();

// One character of system text at the start of bytes: its length in bytes
// (0 for an empty input), its code page 437 byte (-1 when the code page has
// none), and whether the bytes are a character of the set at all; a byte
// that is not one stands for itself.
struct SystemChar {
    std::size_t length;
    int cp437;
    bool valid;
};
SystemChar decodeSystemChar(std::string_view bytes);

// True when system text holds a character code page 437 has no byte for
// (bytes that are no character of the set do not count).
bool systemTextOutsideCp437(std::string_view text);

// System text to code page 437: each character to its byte, a character
// outside the code page to "?", bytes that are no character unchanged.
Text cp437FromSystem(std::string_view text);

// Code page 437 text to system text: ASCII (controls included) as itself,
// 128 to 255 as their glyphs.
std::string systemFromCp437(std::string_view cp437);

// What the terminal is sent for a screen cell holding the byte: its glyph
// in the character set, or the nearest ASCII when the set has none (box
// lines as "+", "-" and "|", the shades as ".", ":" and "%", the full block
// as "#"). At most 3 bytes.
std::string_view systemGlyph(unsigned char byte);

// The nearest ASCII character of a code page 437 byte's glyph.
char asciiLookalike(unsigned char byte);

}  // namespace quolt
