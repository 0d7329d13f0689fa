// The table of keys. Every terminal sequence the decoder knows ends here,
// and so does every code the PC gives for a key with its modifiers.
//
// PC codes, as the BIOS of an enhanced keyboard gives them (0 and the scan
// code; the grey keys without their E0 prefix). Alt wins over Ctrl, Ctrl
// over Shift, as on the PC.
#include "key_table.h"

#include <array>
#include <string_view>

namespace quolt {
namespace {

// What one named key gives plain, with Shift, with Ctrl and with Alt; 0
// where that modifier gives nothing of its own (the key without it).
struct PcCodes {
    unsigned char plain, shift, ctrl, alt;
};

// clang-format off
constexpr std::array<PcCodes, 23> NAMED_KEY_CODES = {{
    // F1 to F10: 59 to 68; with Shift 84 to 93, Ctrl 94 to 103, Alt 104 to 113.
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113},
    // F11 and F12.
    {133, 135, 137, 139}, {134, 136, 138, 140},
    // The cursor and editing keys: Shift gives the plain key.
    {71, 0, 119, 151},  // Home
    {72, 0, 141, 152},  // Up
    {73, 0, 132, 153},  // Page Up
    {75, 0, 115, 155},  // Left
    {76, 0, 143, 0},    // keypad 5 without Num Lock
    {77, 0, 116, 157},  // Right
    {79, 0, 117, 159},  // End
    {80, 0, 145, 160},  // Down
    {81, 0, 118, 161},  // Page Down
    {82, 0, 146, 162},  // Insert
    {83, 0, 147, 163},  // Delete
}};

// ESC [ n ~: xterm, VT220, rxvt, the Linux console, tmux and screen.
struct NumberedKey {
    int number;
    TableKey key;
};
constexpr std::array<NumberedKey, 28> NUMBERED_KEYS = {{
    // The editing keys (VT220's Find, Insert, Remove, Select, Prev, Next).
    {1, {NamedKey::Home, 0}}, {2, {NamedKey::Insert, 0}}, {3, {NamedKey::Delete, 0}},
    {4, {NamedKey::End, 0}}, {5, {NamedKey::PageUp, 0}}, {6, {NamedKey::PageDown, 0}},
    // rxvt's Home and End.
    {7, {NamedKey::Home, 0}}, {8, {NamedKey::End, 0}},
    // F1 to F12 (11 to 15 F1 to F5 of rxvt and the old xterm).
    {11, {NamedKey::F1, 0}}, {12, {NamedKey::F2, 0}}, {13, {NamedKey::F3, 0}},
    {14, {NamedKey::F4, 0}}, {15, {NamedKey::F5, 0}}, {17, {NamedKey::F6, 0}},
    {18, {NamedKey::F7, 0}}, {19, {NamedKey::F8, 0}}, {20, {NamedKey::F9, 0}},
    {21, {NamedKey::F10, 0}}, {23, {NamedKey::F11, 0}}, {24, {NamedKey::F12, 0}},
    // F13 to F20 of rxvt, the Linux console and VT220: Shift-F3 to
    // Shift-F10 (their Shift-F1 and Shift-F2 are the F11 and F12 above).
    {25, {NamedKey::F3, MODIFIER_SHIFT}}, {26, {NamedKey::F4, MODIFIER_SHIFT}},
    {28, {NamedKey::F5, MODIFIER_SHIFT}}, {29, {NamedKey::F6, MODIFIER_SHIFT}},
    {31, {NamedKey::F7, MODIFIER_SHIFT}}, {32, {NamedKey::F8, MODIFIER_SHIFT}},
    {33, {NamedKey::F9, MODIFIER_SHIFT}}, {34, {NamedKey::F10, MODIFIER_SHIFT}},
}};

// A final letter after ESC [ or ESC O.
struct LetterKey {
    char final;
    bool csi;     // after ESC [
    bool ss3;     // after ESC O
    TableKey key;
};
constexpr std::array<LetterKey, 20> LETTER_KEYS = {{
    // The cursor keys, normal and application mode.
    {'A', true, true, {NamedKey::Up, 0}}, {'B', true, true, {NamedKey::Down, 0}},
    {'C', true, true, {NamedKey::Right, 0}}, {'D', true, true, {NamedKey::Left, 0}},
    {'H', true, true, {NamedKey::Home, 0}}, {'F', true, true, {NamedKey::End, 0}},
    // Keypad 5 without Num Lock: xterm's ESC [ E and ESC O E, the Linux console's ESC [ G.
    {'E', true, true, {NamedKey::Centre, 0}}, {'G', true, false, {NamedKey::Centre, 0}},
    // F1 to F4 (VT100's PF1 to PF4).
    {'P', true, true, {NamedKey::F1, 0}}, {'Q', true, true, {NamedKey::F2, 0}},
    {'R', true, true, {NamedKey::F3, 0}}, {'S', true, true, {NamedKey::F4, 0}},
    // rxvt: Shift with the cursor keys as ESC [ a to d, Ctrl as ESC O a to d.
    {'a', true, false, {NamedKey::Up, MODIFIER_SHIFT}}, {'b', true, false, {NamedKey::Down, MODIFIER_SHIFT}},
    {'c', true, false, {NamedKey::Right, MODIFIER_SHIFT}}, {'d', true, false, {NamedKey::Left, MODIFIER_SHIFT}},
    {'a', false, true, {NamedKey::Up, MODIFIER_CTRL}}, {'b', false, true, {NamedKey::Down, MODIFIER_CTRL}},
    {'c', false, true, {NamedKey::Right, MODIFIER_CTRL}}, {'d', false, true, {NamedKey::Left, MODIFIER_CTRL}},
}};

// Alt with a character: the scan code of its key (US layout; the shifted
// sign of a key has the key's code). Letters, the digit row (Alt-1 to Alt-9
// 120 to 128, Alt-0 129, Alt-- 130, Alt-= 131) and the punctuation keys.
constexpr std::string_view ALT_LETTERS = "QWERTYUIOP";     // 16 to 25
constexpr std::string_view ALT_LETTERS_2 = "ASDFGHJKL";    // 30 to 38
constexpr std::string_view ALT_LETTERS_3 = "ZXCVBNM";      // 44 to 50
constexpr std::string_view DIGIT_ROW = "1234567890-=";     // 120 to 131
constexpr std::string_view DIGIT_ROW_SHIFTED = "!@#$%^&*()_+";
struct AltPunctuation {
    char plain, shifted;
    unsigned char scan;
};
constexpr std::array<AltPunctuation, 9> ALT_PUNCTUATION = {{
    {'[', '{', 26}, {']', '}', 27}, {';', ':', 39}, {'\'', '"', 40}, {'`', '~', 41},
    {'\\', '|', 43}, {',', '<', 51}, {'.', '>', 52}, {'/', '?', 53},
}};

// Ctrl with a character that is no letter: Ctrl-@ (Ctrl-2) 0 and 3, Ctrl-[
// Escape, Ctrl-\ 28, Ctrl-] 29, Ctrl-^ (Ctrl-6) 30, Ctrl-_ (Ctrl--) 31.
struct CtrlCharacter {
    char typed;
    unsigned char byte;  // 0: the key without a character 0, 3
};
constexpr std::array<CtrlCharacter, 9> CTRL_CHARACTERS = {{
    {'@', 0}, {'2', 0}, {'[', 27}, {'\\', 28}, {']', 29}, {'^', 30}, {'6', 30}, {'_', 31}, {'-', 31},
}};
constexpr unsigned char SCAN_CTRL_AT = 3;

// Keys of the control bytes with modifiers.
constexpr unsigned char TAB = 9;
constexpr unsigned char ENTER = 13;
constexpr unsigned char LINE_FEED = 10;
constexpr unsigned char ESCAPE = 27;
constexpr unsigned char BACKSPACE = 8;
constexpr unsigned char DELETE_BYTE = 127;
constexpr unsigned char SCAN_SHIFT_TAB = 15;
constexpr unsigned char SCAN_CTRL_TAB = 148;
constexpr unsigned char SCAN_ALT_TAB = 165;
constexpr unsigned char SCAN_ALT_ENTER = 28;
constexpr unsigned char SCAN_ALT_BACKSPACE = 14;
constexpr unsigned char SCAN_ALT_ESCAPE = 1;
// clang-format on

Text noCharacter(unsigned char scan) { return Text{'\0', static_cast<char>(scan)}; }
Text character(unsigned char byte) { return Text(1, static_cast<char>(byte)); }

bool hasAlt(unsigned modifiers) { return (modifiers & (MODIFIER_ALT | MODIFIER_META)) != 0; }

unsigned char upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The scan code Alt gives with a character; 0 for none.
unsigned char altScan(unsigned char c) {
    const char u = static_cast<char>(upper(c));
    const std::pair<std::string_view, unsigned char> rows[] = {{ALT_LETTERS, 16},
                                                               {ALT_LETTERS_2, 30},
                                                               {ALT_LETTERS_3, 44},
                                                               {DIGIT_ROW, 120},
                                                               {DIGIT_ROW_SHIFTED, 120}};
    for (const auto& [row, first] : rows) {
        if (const std::size_t at = row.find(u); at != std::string_view::npos) {
            return static_cast<unsigned char>(first + at);
        }
    }
    for (const AltPunctuation& p : ALT_PUNCTUATION) {
        if (u == p.plain || u == p.shifted) {
            return p.scan;
        }
    }
    switch (c) {
        case TAB: return SCAN_ALT_TAB;
        case ENTER:
        case LINE_FEED: return SCAN_ALT_ENTER;
        case BACKSPACE:
        case DELETE_BYTE: return SCAN_ALT_BACKSPACE;
        case ESCAPE: return SCAN_ALT_ESCAPE;
        default: return 0;
    }
}

// What Ctrl gives with a character; nothing when the PC gives the
// character itself.
std::optional<Text> ctrlKey(unsigned char c) {
    const unsigned char u = upper(c);
    if (u >= 'A' && u <= 'Z') {
        return character(static_cast<unsigned char>(u - 'A' + 1));
    }
    for (const CtrlCharacter& k : CTRL_CHARACTERS) {
        if (c == static_cast<unsigned char>(k.typed)) {
            return k.byte == 0 ? noCharacter(SCAN_CTRL_AT) : character(k.byte);
        }
    }
    switch (c) {
        case TAB: return noCharacter(SCAN_CTRL_TAB);
        case ENTER: return character(LINE_FEED);
        case BACKSPACE:
        case DELETE_BYTE: return character(DELETE_BYTE);
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<TableKey> numberedKey(int number) {
    for (const NumberedKey& k : NUMBERED_KEYS) {
        if (k.number == number) {
            return k.key;
        }
    }
    return std::nullopt;
}

std::optional<TableKey> letterKey(char final, bool csi) {
    for (const LetterKey& k : LETTER_KEYS) {
        if (k.final == final && (csi ? k.csi : k.ss3)) {
            return k.key;
        }
    }
    return std::nullopt;
}

char keypadCharacter(char final) {
    if (final >= 'p' && final <= 'y') {
        return static_cast<char>('0' + (final - 'p'));
    }
    switch (final) {
        case 'M': return static_cast<char>(ENTER);
        case 'j': return '*';
        case 'k': return '+';
        case 'l': return ',';
        case 'm': return '-';
        case 'n': return '.';
        case 'o': return '/';
        case 'X': return '=';
        default: return 0;
    }
}

Text pcNamedKey(NamedKey key, unsigned modifiers) {
    const PcCodes& codes = NAMED_KEY_CODES[static_cast<std::size_t>(key)];
    if (hasAlt(modifiers) && codes.alt != 0) {
        return noCharacter(codes.alt);
    }
    if ((modifiers & MODIFIER_CTRL) != 0 && codes.ctrl != 0) {
        return noCharacter(codes.ctrl);
    }
    if ((modifiers & MODIFIER_SHIFT) != 0 && codes.shift != 0) {
        return noCharacter(codes.shift);
    }
    return noCharacter(codes.plain);
}

Text pcCharacterKey(unsigned char c, unsigned modifiers) {
    if (hasAlt(modifiers)) {
        if (const unsigned char scan = altScan(c); scan != 0) {
            return noCharacter(scan);
        }
    }
    if ((modifiers & MODIFIER_CTRL) != 0) {
        if (std::optional<Text> key = ctrlKey(c)) {
            return *key;
        }
    }
    if ((modifiers & MODIFIER_SHIFT) != 0) {
        if (c == TAB) {
            return noCharacter(SCAN_SHIFT_TAB);
        }
        return character(upper(c));
    }
    return character(c);
}

}  // namespace quolt
