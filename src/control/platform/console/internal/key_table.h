// The table of keys: what each terminal's escape sequences name, and what
// the PC gives for each key with its modifiers.
#pragma once

#include <cstdint>
#include <optional>

#include "text.h"

namespace quolt {

// Modifier bits, as xterm counts them in a sequence's parameter (the
// parameter is 1 + these bits; Meta, 8, counts as Alt).
constexpr unsigned MODIFIER_SHIFT = 1;
constexpr unsigned MODIFIER_ALT = 2;
constexpr unsigned MODIFIER_CTRL = 4;
constexpr unsigned MODIFIER_META = 8;

// The keys without a character that escape sequences name.
enum class NamedKey : uint8_t {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    Up,
    PageUp,
    Left,
    Centre,
    Right,
    End,
    Down,
    PageDown,
    Insert,
    Delete,
};

// A named key and the modifiers its sequence implies (rxvt's Shift-cursor
// keys, the F13 to F20 that stand for Shift-F3 to Shift-F10).
struct TableKey {
    NamedKey key;
    unsigned modifiers;
};

// The key of ESC [ n ~ (and rxvt's ESC [ n $, ^, @), or nothing for a
// number no key of the table sends.
std::optional<TableKey> numberedKey(int number);

// The key of a final letter: after ESC [ (csi) or after ESC O; nothing for
// a letter no key of the table sends.
std::optional<TableKey> letterKey(char final, bool csi);

// The character of the keypad in application mode (ESC O p is 0, ESC O M is
// Enter...); 0 for none.
char keypadCharacter(char final);

// What the PC gives for a named key with modifiers: 0 and the scan code.
Text pcNamedKey(NamedKey key, unsigned modifiers);

// What the PC gives for the key of a character (code page 437 byte) with
// modifiers: Ctrl with a letter its control byte, Alt with a letter, digit
// or punctuation 0 and the scan code, Shift with Tab 0 and 15, and so on;
// the character itself where the PC has nothing else.
Text pcCharacterKey(unsigned char character, unsigned modifiers);

// A key the table does not know: still one key without a character. No PC
// key gives this scan code.
constexpr unsigned char SCAN_UNKNOWN_KEY = 255;

}  // namespace quolt
