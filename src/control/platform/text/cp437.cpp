/*
 * Converts between code page 437 bytes and Unicode, in both directions, from the one table GLYPHS.
 * Two further tables are derived from it at compile time: the UTF-8 form of each glyph, and a list
 * sorted by code point for the way back. Text coming in goes through decodeUtf8 one character at a
 * time and then cp437FromCodePoint; text going out takes its bytes from cp437GlyphUtf8. The tables
 * are constant, so the functions share no state that changes and need no order of calls.
 */
#include "cp437.h"

#include <algorithm>
#include <array>

namespace quolt {
namespace {

// Unicode characters of the 256 bytes, as the PC's character ROM shows them.
// clang-format off
constexpr std::array<char32_t, 256> GLYPHS = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

struct EncodedGlyph {
    std::array<char, 3> bytes;
    std::size_t length;
};

// Works for code points below 0x10000, which covers the whole of GLYPHS; a fourth byte would not
// fit in EncodedGlyph. For example 0x2665 gives E2 99 A5: the top 4 bits, the middle 6 and the low
// 6.
constexpr EncodedGlyph encodeUtf8(char32_t cp) {
    if (cp < 0x80) {
        return {{static_cast<char>(cp), 0, 0}, 1};
    }
    if (cp < 0x800) {
        return {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}, 2};
    }
    return {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
             static_cast<char>(0x80 | (cp & 0x3F))},
            3};
}

// The glyphs in UTF-8, computed at compile time.
constexpr std::array<EncodedGlyph, 256> GLYPHS_UTF8 = [] {
    std::array<EncodedGlyph, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        table[b] = encodeUtf8(GLYPHS[b]);
    }
    return table;
}();

// Characters outside ASCII that have a byte, sorted for binary search: the
// glyphs of 1 to 31, 127 and 128 to 255.
struct CharByte {
    char32_t codePoint;
    unsigned char byte;
};

// The size must match the loop's filter: bytes 1 to 31 are 31 entries and 127 to 255 are 129,
// together 160. Byte 0 is left out because its glyph is the blank, which belongs to byte 32. A
// change to the filter needs a new size.
constexpr std::array<CharByte, 160> BYTE_OF = [] {
    std::array<CharByte, 160> table{};
    std::size_t n = 0;
    for (std::size_t b = 1; b < 256; ++b) {
        if (b < 32 || b >= 127) {
            table[n++] = {GLYPHS[b], static_cast<unsigned char>(b)};
        }
    }
    std::sort(table.begin(), table.end(),
              [](const CharByte& x, const CharByte& y) { return x.codePoint < y.codePoint; });
    return table;
}();

}  // namespace

char32_t cp437Glyph(unsigned char byte) { return GLYPHS[byte]; }

// The view points into the constant table, so it stays valid for the whole run. No zero byte is
// sure to follow it, since a glyph may fill all three.
std::string_view cp437GlyphUtf8(unsigned char byte) {
    const EncodedGlyph& glyph = GLYPHS_UTF8[byte];
    return {glyph.bytes.data(), glyph.length};
}

// Code points below 0x80 stand for themselves, control characters included, so both 0x0001 and
// 0x263A give byte 1. The others are looked up: 0x00E9 gives 130. A character without a byte gives
// -1.
int cp437FromCodePoint(char32_t codePoint) {
    if (codePoint < 0x80) {
        return static_cast<int>(codePoint);
    }
    // lower_bound gives the first entry not below the code point, which may be a different
    // character or the end; hence both tests on the result.
    const auto found =
        std::lower_bound(BYTE_OF.begin(), BYTE_OF.end(), codePoint,
                         [](const CharByte& entry, char32_t cp) { return entry.codePoint < cp; });
    return found != BYTE_OF.end() && found->codePoint == codePoint ? found->byte : -1;
}

// Bytes that are not valid UTF-8 come back as one byte with valid false, so a caller can step over
// them and go on at the next. Length 0 comes only from empty input; the loops below test for that
// first, so they are sure to advance.
Utf8Char decodeUtf8(std::string_view bytes) {
    if (bytes.empty()) {
        return {0, 0, false};
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return {1, lead, true};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. It turns away overlong forms: C1 81 would
    // decode to 0x41, which is below 0x80 and has a form of one byte.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
        return {1, lead, false};
    }
    if (bytes.size() < length) {
        return {1, lead, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return {1, lead, false};
        }
        // Each following byte adds 6 bits: E2 99 A5 starts with 0x2, becomes 0x99 and ends as
        // 0x2665.
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // Surrogates and values above 0x10FFFF are not characters, even when their bytes are well
    // formed.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {1, lead, false};
    }
    return {length, cp, true};
}

bool holdsCharacterOutsideCp437(std::string_view utf8) {
    while (!utf8.empty()) {
        const Utf8Char next = decodeUtf8(utf8);
        // Invalid bytes do not count as characters outside the code page; cp437FromUtf8 keeps them
        // as they are.
        if (next.valid && cp437FromCodePoint(next.codePoint) < 0) {
            return true;
        }
        utf8.remove_prefix(next.length);
    }
    return false;
}

std::string cp437FromUtf8(std::string_view utf8) {
    std::string out;
    // Each step reads at least one byte and adds exactly one, so the result is never longer than
    // the input.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Char c = decodeUtf8(utf8);
        if (!c.valid) {
            out += utf8[0];
        } else {
            const int byte = cp437FromCodePoint(c.codePoint);
            out += byte < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(byte));
        }
        utf8.remove_prefix(c.length);
    }
    return out;
}

std::string utf8FromCp437(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (const char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 128 pass unchanged, so a line end stays a line end and does not become the
        // glyph of byte 10. Higher bytes grow to two or three, so the reserved size is only a
        // start.
        if (byte < 128) {
            out += c;
        } else {
            out += cp437GlyphUtf8(byte);
        }
    }
    return out;
}

}  // namespace quolt
