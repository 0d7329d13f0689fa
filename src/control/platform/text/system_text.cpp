#include "system_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <optional>

#include "cp437.h"

namespace quolt {
namespace {

// The nearest ASCII of each code page 437 glyph, for a character set that
// lacks it: box lines as + - |, letters without their accents. The shades
// and blocks stay apart from one another (light, medium and dark shade as
// . : %, the full block as #, the half blocks as _ [ ] ~), so that the
// banner's letters never merge with their shadows.
// clang-format off
constexpr std::string_view ASCII_LOOKALIKES =
    " @@*****#o#oodd*"   // 0: faces, suits, circles, notes
    "><|!PS-|^v><L-^v"   // 16: pointers and arrows
    " !\"#$%&'()*+,-./"  // 32: ASCII as itself
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"   // 127: the house
    "CueaaaaceeeiiiAA"   // 128: accented letters
    "EaAooouuyOUcLYPf"
    "aiounNao?--?\?!<>"
    ".:%|++++++|+++++"   // 176: shades and box lines
    "++++-++++++++-++"
    "+++++++++++#_[]~"   // 219: blocks
    "aBGpEsutOOOd8oen"   // 224: Greek and mathematics
    "=+><()/~o..vn2# ";
// clang-format on
static_assert(ASCII_LOOKALIKES.size() == 256);

constexpr int NOT_A_CHARACTER = -2;  // in toCp437: a byte that stands for itself
constexpr std::size_t LONGEST_GLYPH = 3;

struct CharacterSet {
    bool utf8 = true;
    // For a set of one byte a character: the code page 437 byte of each byte
    // (-1: none there; NOT_A_CHARACTER), and the shown form of each glyph.
    std::array<int, 256> toCp437{};
    std::array<std::string, 256> glyphs;
};

CharacterSet characterSet;

bool namesUtf8(std::string_view name) {
    std::string plain;
    for (const char c : name) {
        if (c != '-' && c != '_') {
            plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
    return plain == "UTF8";
}

// The C and POSIX locales, by the names setlocale gives them.
bool namesNoCharacterSet(std::string_view locale) { return locale == "C" || locale == "POSIX"; }

// Converts one piece of text; nothing when iconv refuses any of it.
std::optional<std::string> converted(iconv_t converter, std::string_view from) {
    std::string in(from);
    std::array<char, 16> out{};
    char* inAt = in.data();
    std::size_t inLeft = in.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    (void)iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0 ||
        iconv(converter, nullptr, nullptr, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    return std::string(out.data(), static_cast<std::size_t>(outAt - out.data()));
}

std::string utf32(char32_t codePoint) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((codePoint >> (8 * i)) & 0xFF);
    }
    return bytes;
}

}  // namespace

void adoptLocaleCharacterSet() {
    // Only to learn the character set: the program's own rules stay those
    // of the C locale. The character set is the locale's LC_CTYPE alone, and
    // loading just that category spares every run the reading of the others.
    // The C and POSIX locales (no locale set at all: cron, env -i, ssh
    // without one) name no character set of their own; their text is read
    // and written as UTF-8, as in a UTF-8 session, so that a password typed
    // there gives the same bytes.
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (locale == nullptr || namesNoCharacterSet(locale)) {
        (void)useCharacterSet("UTF-8");
    } else {
        const std::string name = nl_langinfo(CODESET);
        (void)useCharacterSet(name);
    }
    (void)std::setlocale(LC_CTYPE, "C");
}

bool useCharacterSet(std::string_view name) {
    if (namesUtf8(name)) {
        characterSet = CharacterSet{};
        return true;
    }
    const std::string setName(name);
    const iconv_t decoder = iconv_open("UTF-32LE", setName.c_str());
    if (decoder == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    const iconv_t encoder = iconv_open(setName.c_str(), "UTF-32LE");
    if (encoder == reinterpret_cast<iconv_t>(-1)) {
        iconv_close(decoder);
        return false;
    }
    CharacterSet taken;
    taken.utf8 = false;
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // Every set taken here holds ASCII as itself.
        taken.toCp437[b] = static_cast<int>(b);
        if (byte >= 0x80) {
            const std::optional<std::string> character =
                converted(decoder, std::string(1, static_cast<char>(byte)));
            taken.toCp437[b] = NOT_A_CHARACTER;
            if (character && character->size() == 4) {
                char32_t codePoint = 0;
                for (std::size_t i = 0; i < 4; ++i) {
                    codePoint |= static_cast<char32_t>(static_cast<unsigned char>((*character)[i]))
                                 << (8 * i);
                }
                taken.toCp437[b] = cp437FromCodePoint(codePoint);
            }
        }
        const std::optional<std::string> glyph = converted(encoder, utf32(cp437Glyph(byte)));
        taken.glyphs[b] = glyph && !glyph->empty() && glyph->size() <= LONGEST_GLYPH
                              ? *glyph
                              : std::string(1, asciiLookalike(byte));
    }
    iconv_close(encoder);
    iconv_close(decoder);
    characterSet = std::move(taken);
    return true;
}

bool characterSetIsUtf8() { return characterSet.utf8; }

SystemChar decodeSystemChar(std::string_view bytes) {
    if (characterSet.utf8) {
        const Utf8Char c = decodeUtf8(bytes);
        return {c.length, c.valid ? cp437FromCodePoint(c.codePoint) : -1, c.valid};
    }
    if (bytes.empty()) {
        return {0, -1, false};
    }
    const int byte = characterSet.toCp437[static_cast<unsigned char>(bytes[0])];
    return {1, byte == NOT_A_CHARACTER ? -1 : byte, byte != NOT_A_CHARACTER};
}

bool systemTextOutsideCp437(std::string_view text) {
    if (characterSet.utf8) {
        return holdsCharacterOutsideCp437(text);
    }
    for (const char c : text) {
        if (characterSet.toCp437[static_cast<unsigned char>(c)] == -1) {
            return true;
        }
    }
    return false;
}

Text cp437FromSystem(std::string_view text) {
    if (characterSet.utf8) {
        return cp437FromUtf8(text);
    }
    Text out;
    out.reserve(text.size());
    for (const char c : text) {
        const int byte = characterSet.toCp437[static_cast<unsigned char>(c)];
        out += byte == NOT_A_CHARACTER ? c
               : byte < 0              ? '?'
                                       : static_cast<char>(static_cast<unsigned char>(byte));
    }
    return out;
}

std::string systemFromCp437(std::string_view cp437) {
    if (characterSet.utf8) {
        return utf8FromCp437(cp437);
    }
    std::string out;
    out.reserve(cp437.size());
    for (const char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += characterSet.glyphs[byte];
        }
    }
    return out;
}

std::string_view systemGlyph(unsigned char byte) {
    return characterSet.utf8 ? cp437GlyphUtf8(byte) : characterSet.glyphs[byte];
}

char asciiLookalike(unsigned char byte) { return ASCII_LOOKALIKES[byte]; }

}  // namespace quolt
