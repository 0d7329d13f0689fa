#include "key_decoder.h"

#include "cp437.h"
#include "keyboard.h"

namespace quolt {
namespace {

// An escape sequence longer than this without its final byte is garbage.
constexpr std::size_t LONGEST_SEQUENCE = 32;

constexpr unsigned char SCAN_CTRL_AT = 3;  // Ctrl-@ (Ctrl-Space) on the PC

Text character(unsigned char byte) { return Text(1, static_cast<char>(byte)); }
Text noCharacter(unsigned char scanCode) { return Text{'\0', static_cast<char>(scanCode)}; }

DecodedKey key(std::size_t consumed, Text k) { return {consumed, std::move(k)}; }
DecodedKey swallowed(std::size_t consumed) { return {consumed, Text{}}; }
DecodedKey incomplete() { return {0, Text{}}; }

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

// A character key: one ASCII byte, or a UTF-8 character made code page 437
// ("?" when it has no byte there); a byte that is not UTF-8 stays as it is.
DecodedKey decodeCharacter(std::string_view bytes, bool moreMayCome) {
    if (moreMayCome && utf8Prefix(bytes)) {
        return incomplete();
    }
    const Utf8Char c = decodeUtf8(bytes);
    if (!c.valid) {
        return key(1, Text(1, bytes[0]));
    }
    const int byte = cp437FromCodePoint(c.codePoint);
    return key(c.length, byte < 0 ? Text("?") : character(static_cast<unsigned char>(byte)));
}

// The keys of the numbered form ESC [ n ~ (VT220, xterm, rxvt, the Linux
// console, tmux/screen); 0 for a number no key sends.
unsigned char scanOfNumber(int number) {
    // clang-format off
    switch (number) {
        case 1: case 7: return SCAN_HOME;  // 7: rxvt
        case 2: return SCAN_INSERT;
        case 3: return SCAN_DELETE;
        case 4: case 8: return SCAN_END;   // 8: rxvt
        case 5: return SCAN_PAGE_UP;
        case 6: return SCAN_PAGE_DOWN;
        case 11: case 12: case 13: case 14: case 15:  // F1 to F5
            return static_cast<unsigned char>(SCAN_F1 + number - 11);
        case 17: case 18: case 19: case 20: case 21:  // F6 to F10
            return static_cast<unsigned char>(SCAN_F1 + 5 + number - 17);
        case 23: return SCAN_F11;
        case 24: return SCAN_F12;
        default: return 0;
    }
    // clang-format on
}

// The keys of a final letter, shared by the CSI and SS3 forms; 0 for none.
unsigned char scanOfLetter(char final) {
    // clang-format off
    switch (final) {
        case 'A': return SCAN_UP;
        case 'B': return SCAN_DOWN;
        case 'C': return SCAN_RIGHT;
        case 'D': return SCAN_LEFT;
        case 'H': return SCAN_HOME;
        case 'F': return SCAN_END;
        case 'P': case 'Q': case 'R': case 'S':  // F1 to F4
            return static_cast<unsigned char>(SCAN_F1 + (final - 'P'));
        default: return 0;
    }
    // clang-format on
}

// What a settled but unfinished sequence gives: only the introducer seen
// means the Escape key (its next byte stands alone); more is swallowed.
DecodedKey cutOff(std::string_view bytes) {
    return bytes.size() <= 2 ? key(1, Text(1, KEY_ESCAPE)) : swallowed(bytes.size());
}

// ESC [ [ A to ESC [ [ E: F1 to F5 of the Linux console.
DecodedKey decodeLinuxFunctionKey(std::string_view bytes, bool moreMayCome) {
    if (bytes.size() < 4) {
        return moreMayCome ? incomplete() : swallowed(bytes.size());
    }
    const char final = bytes[3];
    if (final >= 'A' && final <= 'E') {
        return key(4, noCharacter(static_cast<unsigned char>(SCAN_F1 + (final - 'A'))));
    }
    return swallowed(4);
}

// ESC [ parameters intermediates final. Modifiers (ESC [ 1 ; 5 A) give the
// plain key; private forms (ESC [ ? ...) and replies are swallowed.
DecodedKey decodeCsi(std::string_view bytes, bool moreMayCome) {
    if (bytes.size() > 2 && bytes[2] == '[') {
        return decodeLinuxFunctionKey(bytes, moreMayCome);
    }
    std::size_t at = 2;
    int firstNumber = -1;  // -1: no number before the first separator
    bool firstDone = false, plain = true;
    for (; at < bytes.size() && at < LONGEST_SEQUENCE; ++at) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (b >= '0' && b <= '9') {
            if (!firstDone) {
                firstNumber = (firstNumber < 0 ? 0 : firstNumber) * 10 + (b - '0');
                firstNumber = firstNumber > 9999 ? 9999 : firstNumber;
            }
        } else if (b == ';' || b == ':') {
            firstDone = true;
        } else if (b >= 0x3C && b <= 0x3F) {
            plain = false;  // < = > ?: a private form
        } else if (b >= 0x20 && b <= 0x2F) {
            plain = false;  // intermediates: no key of ours
        } else if (b >= 0x40 && b <= 0x7E) {
            break;
        } else {
            return swallowed(at);  // not a sequence byte: drop what came before it
        }
    }
    if (at >= LONGEST_SEQUENCE) {
        return swallowed(at);
    }
    if (at == bytes.size()) {
        return moreMayCome ? incomplete() : cutOff(bytes);
    }
    const std::size_t length = at + 1;
    const char final = bytes[at];
    unsigned char scan = 0;
    if (plain && final == '~') {
        scan = scanOfNumber(firstNumber);
    } else if (plain && (firstNumber == -1 || firstNumber == 1)) {
        scan = scanOfLetter(final);  // others (ESC [ 24;80 R) are replies, not keys
    }
    return scan != 0 ? key(length, noCharacter(scan)) : swallowed(length);
}

// The keypad in application mode (ESC O p is 0, ESC O M is Enter...): the
// character it is labelled with; 0 for none.
char keypadCharacter(char final) {
    if (final >= 'p' && final <= 'y') {
        return static_cast<char>('0' + (final - 'p'));
    }
    // clang-format off
    switch (final) {
        case 'M': return KEY_ENTER;
        case 'j': return '*';
        case 'k': return '+';
        case 'l': return ',';
        case 'm': return '-';
        case 'n': return '.';
        case 'o': return '/';
        case 'X': return '=';
        default: return 0;
    }
    // clang-format on
}

// ESC O final, possibly with a modifier before the final (ESC O 5 P).
DecodedKey decodeSs3(std::string_view bytes, bool moreMayCome) {
    std::size_t at = 2;
    while (at < bytes.size() && at < LONGEST_SEQUENCE &&
           ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) {
        ++at;
    }
    if (at >= LONGEST_SEQUENCE) {
        return swallowed(at);
    }
    if (at == bytes.size()) {
        return moreMayCome ? incomplete() : cutOff(bytes);
    }
    const char final = bytes[at];
    if (const unsigned char scan = scanOfLetter(final); scan != 0) {
        return key(at + 1, noCharacter(scan));
    }
    if (const char c = keypadCharacter(final); c != 0) {
        return key(at + 1, Text(1, c));
    }
    const auto b = static_cast<unsigned char>(final);
    return swallowed(b >= 0x20 && b <= 0x7E ? at + 1 : at);
}

DecodedKey decodeEscape(std::string_view bytes, bool moreMayCome) {
    if (bytes.size() == 1) {
        return moreMayCome ? incomplete() : key(1, Text(1, KEY_ESCAPE));
    }
    if (bytes[1] == '[') {
        return decodeCsi(bytes, moreMayCome);
    }
    if (bytes[1] == 'O') {
        return decodeSs3(bytes, moreMayCome);
    }
    // Escape followed by anything else (a second Escape, a letter typed
    // quickly): the Escape key, and the next byte is a key of its own.
    return key(1, Text(1, KEY_ESCAPE));
}

}  // namespace

DecodedKey decodeTerminalKey(std::string_view bytes, bool moreMayCome) {
    if (bytes.empty()) {
        return incomplete();
    }
    switch (static_cast<unsigned char>(bytes[0])) {
        case '\r':
        case '\n': return key(1, Text(1, KEY_ENTER));
        case 127:
        case 8: return key(1, Text(1, KEY_BACKSPACE));
        case 0: return key(1, noCharacter(SCAN_CTRL_AT));
        case 27: return decodeEscape(bytes, moreMayCome);
        default: return decodeCharacter(bytes, moreMayCome);
    }
}

DecodedKey decodeStreamKey(std::string_view bytes, bool moreMayCome) {
    if (bytes.empty()) {
        return incomplete();
    }
    if (bytes[0] == '\r' || bytes[0] == '\n') {
        return key(1, Text(1, KEY_ENTER));
    }
    return decodeCharacter(bytes, moreMayCome);
}

}  // namespace quolt
