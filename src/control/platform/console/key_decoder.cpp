// Reading the escape sequences of xterm, VT220, rxvt, the Linux console and
// tmux/screen: what key they name and with which modifiers. The meaning of
// each sequence and the PC's code for each key live in the table
// (key_table.cpp); here the bytes are taken apart.
#include "key_decoder.h"

#include <array>

#include "cp437.h"
#include "key_table.h"
#include "keys.h"
#include "system_text.h"

namespace quolt {
namespace {

// An escape sequence longer than this without its final byte is garbage.
constexpr std::size_t LONGEST_SEQUENCE = 32;
// Parameters of a sequence that are looked at; further ones are skipped.
constexpr std::size_t PARAMETERS = 3;
// A parameter larger than this is held at it.
constexpr int LARGEST_PARAMETER = 0x10FFFF;

// What bytes were found to be.
enum class Found {
    Incomplete,  // the start of something that may still grow
    NotAKey,     // sent by the terminal, not by a key (a reply, a report, a paste marker)
    Named,       // a key of the table without a character
    Character,   // the key of a character (code page 437), maybe with modifiers
    Unknown,     // a key the table does not know
};

struct Parsed {
    Found found = Found::Incomplete;
    std::size_t consumed = 0;
    NamedKey named = NamedKey::F1;  // for Named
    unsigned char character = 0;    // for Character
    unsigned modifiers = 0;
    bool glyph = false;  // for Character: typed as a character beyond ASCII
};

Parsed incomplete() { return {}; }
Parsed notAKey(std::size_t consumed) { return {Found::NotAKey, consumed}; }
Parsed unknownKey(std::size_t consumed) { return {Found::Unknown, consumed}; }
Parsed characterKey(std::size_t consumed, unsigned char c, unsigned modifiers = 0) {
    return {Found::Character, consumed, NamedKey::F1, c, modifiers};
}
Parsed tableKey(std::size_t consumed, TableKey key, unsigned modifiers) {
    return {Found::Named, consumed, key.key, 0, key.modifiers | modifiers};
}
// The key of a character beyond ASCII (a glyph, whatever code it stands for).
Parsed glyphKey(std::size_t consumed, unsigned char c, unsigned modifiers = 0) {
    Parsed parsed = characterKey(consumed, c, modifiers);
    parsed.glyph = true;
    return parsed;
}

// Bytes a UTF-8 character starting with lead takes; 0 for a byte that
// starts none.
std::size_t utf8Length(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

// True when bytes could still grow into a complete UTF-8 character.
bool utf8Prefix(std::string_view bytes) {
    const std::size_t wanted = utf8Length(static_cast<unsigned char>(bytes[0]));
    if (wanted <= bytes.size()) {
        return false;
    }
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

// The code page 437 byte of a character; '?' when it has none there.
unsigned char cp437Of(char32_t codePoint) {
    const int byte = cp437FromCodePoint(codePoint);
    return byte < 0 ? static_cast<unsigned char>('?') : static_cast<unsigned char>(byte);
}

// A character key: one ASCII byte, or a character of the locale's set
// (UTF-8 or one byte a character) made code page 437; a byte that is no
// character stays as it is.
Parsed parseCharacter(std::string_view bytes, bool moreMayCome) {
    if (moreMayCome && characterSetIsUtf8() && utf8Prefix(bytes)) {
        return incomplete();
    }
    const SystemChar c = decodeSystemChar(bytes);
    if (!c.valid) {
        return characterKey(1, static_cast<unsigned char>(bytes[0]));
    }
    const unsigned char character =
        c.cp437 < 0 ? static_cast<unsigned char>('?') : static_cast<unsigned char>(c.cp437);
    // ASCII is the key of its byte; any other character is its glyph's code.
    if (c.length == 1 && static_cast<unsigned char>(bytes[0]) < 0x80) {
        return characterKey(1, character);
    }
    return glyphKey(c.length, character);
}

// The key of a character a sequence gives by its code: ASCII the key of its
// byte, a character beyond it its glyph (unknown when code page 437 has
// none).
Parsed codedCharacter(std::size_t consumed, char32_t code, unsigned modifiers) {
    if (code < 0x80) {
        return characterKey(consumed, static_cast<unsigned char>(code), modifiers);
    }
    if (cp437FromCodePoint(code) < 0) {
        return unknownKey(consumed);
    }
    return glyphKey(consumed, cp437Of(code), modifiers);
}

// The modifiers of a parameter 1 + bits; none when it is absent.
unsigned modifiersOf(int parameter) {
    return parameter > 1 ? static_cast<unsigned>(parameter - 1) : 0;
}

// ESC [ parameters intermediates final, taken apart.
struct Csi {
    std::size_t length = 0;                // bytes up to and with the final; 0: none yet
    std::array<int, PARAMETERS> values{};  // the numbers, -1 where absent
    std::size_t count = 0;                 // how many parameters were given
    bool privateForm = false;              // < = > ? among the parameters: a reply
    bool intermediates = false;            // bytes 0x20 to 0x2F before the final
    char final = 0;
    bool broken = false;  // a byte no sequence holds ended it at length
};

Csi readCsi(std::string_view bytes) {
    Csi csi;
    csi.values.fill(-1);
    std::size_t at = 2;
    for (; at < bytes.size() && at < LONGEST_SEQUENCE; ++at) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        const std::size_t index = csi.count == 0 ? 0 : csi.count - 1;
        if (b >= '0' && b <= '9') {
            csi.count = csi.count == 0 ? 1 : csi.count;
            if (index < PARAMETERS) {
                int& value = csi.values[index];
                value = (value < 0 ? 0 : value) * 10 + (b - '0');
                value = value > LARGEST_PARAMETER ? LARGEST_PARAMETER : value;
            }
        } else if (b == ';') {
            csi.count = (csi.count == 0 ? 1 : csi.count) + 1;
        } else if (b == ':') {
            // A sub-parameter (kitty's alternative key codes): skipped.
            while (at + 1 < bytes.size() &&
                   ((bytes[at + 1] >= '0' && bytes[at + 1] <= '9') || bytes[at + 1] == ':')) {
                ++at;
            }
        } else if (b >= 0x3C && b <= 0x3F) {
            csi.privateForm = true;
        } else if (b == '$' && !csi.privateForm && !csi.intermediates) {
            break;  // rxvt's Shift form of ESC [ n ~: '$' is its final
        } else if (b >= 0x20 && b <= 0x2F) {
            csi.intermediates = true;
        } else if (b >= 0x40 && b <= 0x7E) {
            break;
        } else {
            csi.broken = true;
            csi.length = at;
            return csi;
        }
    }
    if (at < bytes.size() && at < LONGEST_SEQUENCE) {
        csi.length = at + 1;
        csi.final = bytes[at];
    } else if (at >= LONGEST_SEQUENCE) {
        csi.broken = true;
        csi.length = at;
    }
    return csi;
}

// The key of ESC [ n ~ and rxvt's ESC [ n $ (Shift), ^ (Ctrl), @ (Ctrl and
// Shift); xterm's ESC [ 27 ; m ; c ~ is the character c with modifiers.
Parsed numberedSequence(const Csi& csi) {
    const int number = csi.values[0];
    unsigned modifiers = modifiersOf(csi.values[1]);
    if (csi.final == '~' && number == 27 && csi.values[2] >= 0) {
        return codedCharacter(csi.length, static_cast<char32_t>(csi.values[2]), modifiers);
    }
    if (csi.final == '~' && (number == 200 || number == 201)) {
        return notAKey(csi.length);  // the markers around pasted text
    }
    if (csi.final == '$') {
        modifiers |= MODIFIER_SHIFT;
    } else if (csi.final == '^') {
        modifiers |= MODIFIER_CTRL;
    } else if (csi.final == '@') {
        modifiers |= MODIFIER_CTRL | MODIFIER_SHIFT;
    }
    if (const std::optional<TableKey> key = numberedKey(number < 0 ? 1 : number)) {
        return tableKey(csi.length, *key, modifiers);
    }
    return unknownKey(csi.length);
}

// ESC [ followed by what readCsi took apart.
Parsed csiSequence(std::string_view bytes, const Csi& csi, bool moreMayCome) {
    if (csi.privateForm || csi.intermediates) {
        return notAKey(csi.length);  // replies: device attributes, mode reports
    }
    const int first = csi.values[0];
    switch (csi.final) {
        case '~':
        case '$':
        case '^':
        case '@': return numberedSequence(csi);
        case 'I':
        case 'O':
            if (csi.count == 0) {
                return notAKey(csi.length);  // focus in and out
            }
            break;
        case 'M':
            if (csi.count == 0) {  // a mouse report: three bytes follow
                if (bytes.size() < csi.length + 3) {
                    return moreMayCome ? incomplete() : notAKey(bytes.size());
                }
                return notAKey(csi.length + 3);
            }
            return notAKey(csi.length);
        case 'm':
        case 'n':
        case 't':
        case 'x':
        case 'y': return notAKey(csi.length);  // mouse, status, window and parameter reports
        case 'R':
            if (first > 1) {
                return notAKey(csi.length);  // a cursor position report, not F3
            }
            break;
        case 'Z':  // Shift-Tab
            return characterKey(csi.length, '\t', MODIFIER_SHIFT | modifiersOf(csi.values[1]));
        case 'u':  // kitty and the fixterms form: ESC [ code ; modifiers u
            return codedCharacter(csi.length, static_cast<char32_t>(first < 0 ? 0 : first),
                                  modifiersOf(csi.values[1]));
        default: break;
    }
    if (first <= 1) {
        if (const std::optional<TableKey> key = letterKey(csi.final, true)) {
            return tableKey(csi.length, *key, modifiersOf(csi.values[1]));
        }
    }
    return unknownKey(csi.length);
}

// ESC [ [ A to ESC [ [ E: F1 to F5 of the Linux console.
Parsed linuxFunctionKey(std::string_view bytes, bool moreMayCome) {
    if (bytes.size() < 4) {
        return moreMayCome ? incomplete() : unknownKey(bytes.size());
    }
    const char final = bytes[3];
    if (final >= 'A' && final <= 'E') {
        const auto key = static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (final - 'A'));
        return tableKey(4, {key, 0}, 0);
    }
    return unknownKey(4);
}

Parsed parseCsi(std::string_view bytes, bool moreMayCome) {
    if (bytes.size() > 2 && bytes[2] == '[') {
        return linuxFunctionKey(bytes, moreMayCome);
    }
    const Csi csi = readCsi(bytes);
    if (csi.broken) {
        return unknownKey(csi.length);
    }
    if (csi.length == 0) {
        if (moreMayCome) {
            return incomplete();
        }
        // Settled unfinished: Escape and '[' alone were Alt-[; more is a key
        // cut off.
        return bytes.size() == 2 ? characterKey(2, '[', MODIFIER_ALT) : unknownKey(bytes.size());
    }
    return csiSequence(bytes, csi, moreMayCome);
}

// ESC O final, with modifiers before the final (ESC O 5 P, ESC O 1 ; 5 P).
Parsed parseSs3(std::string_view bytes, bool moreMayCome) {
    std::size_t at = 2;
    int parameter = -1;
    while (at < bytes.size() && at < LONGEST_SEQUENCE &&
           ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) {
        parameter =
            bytes[at] == ';' ? -1 : (parameter < 0 ? 0 : parameter) * 10 + (bytes[at] - '0');
        parameter = parameter > LARGEST_PARAMETER ? LARGEST_PARAMETER : parameter;
        ++at;
    }
    if (at >= LONGEST_SEQUENCE) {
        return unknownKey(at);
    }
    if (at == bytes.size()) {
        if (moreMayCome) {
            return incomplete();
        }
        return bytes.size() == 2 ? characterKey(2, 'O', MODIFIER_ALT) : unknownKey(bytes.size());
    }
    const char final = bytes[at];
    if (const std::optional<TableKey> key = letterKey(final, false)) {
        return tableKey(at + 1, *key, modifiersOf(parameter));
    }
    if (const char c = keypadCharacter(final); c != 0) {
        return characterKey(at + 1, static_cast<unsigned char>(c));
    }
    const auto b = static_cast<unsigned char>(final);
    return unknownKey(b >= 0x20 && b <= 0x7E ? at + 1 : at);
}

Parsed parseTerminal(std::string_view bytes, bool moreMayCome);

// Escape and what follows it: a sequence, Alt with a character (the ESC
// prefix of xterm, rxvt, the Linux console and tmux), rxvt's Alt with a key
// without a character (ESC before its sequence), or the Escape key alone.
Parsed parseEscape(std::string_view bytes, bool moreMayCome) {
    if (bytes.size() == 1) {
        return moreMayCome ? incomplete() : characterKey(1, KEY_ESCAPE);
    }
    const auto next = static_cast<unsigned char>(bytes[1]);
    if (next == '[') {
        return parseCsi(bytes, moreMayCome);
    }
    if (next == 'O') {
        return parseSs3(bytes, moreMayCome);
    }
    if (next == KEY_ESCAPE) {
        if (bytes.size() == 2) {
            return moreMayCome ? incomplete() : characterKey(2, KEY_ESCAPE, MODIFIER_ALT);
        }
        if (bytes[2] != '[' && bytes[2] != 'O') {
            return characterKey(2, KEY_ESCAPE, MODIFIER_ALT);
        }
        Parsed inner = parseTerminal(bytes.substr(1), moreMayCome);
        if (inner.found == Found::Incomplete || inner.found == Found::NotAKey) {
            // A reply after the Escape key: the Escape stands alone.
            return inner.found == Found::Incomplete ? inner : characterKey(1, KEY_ESCAPE);
        }
        inner.consumed += 1;
        inner.modifiers |= MODIFIER_ALT;
        return inner;
    }
    // Alt with a printable ASCII character; before anything else (a control
    // byte, a blank, a character beyond ASCII) the Escape key stands alone.
    if (next > ' ' && next < 0x7F) {
        return characterKey(2, next, MODIFIER_ALT);
    }
    return characterKey(1, KEY_ESCAPE);
}

Parsed parseTerminal(std::string_view bytes, bool moreMayCome) {
    switch (static_cast<unsigned char>(bytes[0])) {
        case '\r': return characterKey(1, KEY_ENTER);
        case 127:
        case 8: return characterKey(1, KEY_BACKSPACE);
        case 0: return characterKey(1, '@', MODIFIER_CTRL);  // Ctrl-@ (Ctrl-Space, Ctrl-2)
        case 27: return parseEscape(bytes, moreMayCome);
        default: return parseCharacter(bytes, moreMayCome);
    }
}

DecodedKey decoded(const Parsed& parsed) {
    switch (parsed.found) {
        case Found::Incomplete: return {0, Text{}};
        case Found::NotAKey: return {parsed.consumed, Text{}};
        case Found::Named: return {parsed.consumed, pcNamedKey(parsed.named, parsed.modifiers)};
        case Found::Character: {
            const Text key = pcCharacterKey(parsed.character, parsed.modifiers);
            return {parsed.consumed, key, parsed.glyph && key.size() == 1};
        }
        case Found::Unknown: break;
    }
    return {parsed.consumed, Text{'\0', static_cast<char>(SCAN_UNKNOWN_KEY)}};
}

}  // namespace

DecodedKey decodeTerminalKey(std::string_view bytes, bool moreMayCome) {
    if (bytes.empty()) {
        return {0, Text{}};
    }
    return decoded(parseTerminal(bytes, moreMayCome));
}

DecodedKey decodeStreamKey(std::string_view bytes, bool moreMayCome) {
    if (bytes.empty()) {
        return {0, Text{}};
    }
    if (bytes[0] == '\r' || bytes[0] == '\n') {
        return {1, Text(1, KEY_ENTER)};
    }
    return decoded(parseCharacter(bytes, moreMayCome));
}

}  // namespace quolt
