// The keys as the PC delivered them: a one-byte string for a character key
// (code page 437), or two bytes, 0 and the PC scan code, for a key without a
// character. The constants both the keyboard and its decoder name.
#pragma once

namespace quolt {

// Scan codes of the keys without a character.
constexpr unsigned char SCAN_F1 = 59;  // F1 to F10 are 59 to 68
constexpr unsigned char SCAN_F11 = 133;
constexpr unsigned char SCAN_F12 = 134;
constexpr unsigned char SCAN_HOME = 71;
constexpr unsigned char SCAN_UP = 72;
constexpr unsigned char SCAN_PAGE_UP = 73;
constexpr unsigned char SCAN_LEFT = 75;
constexpr unsigned char SCAN_RIGHT = 77;
constexpr unsigned char SCAN_END = 79;
constexpr unsigned char SCAN_DOWN = 80;
constexpr unsigned char SCAN_PAGE_DOWN = 81;
constexpr unsigned char SCAN_INSERT = 82;
constexpr unsigned char SCAN_DELETE = 83;

constexpr char KEY_ENTER = 13;
constexpr char KEY_BACKSPACE = 8;
constexpr char KEY_ESCAPE = 27;

}  // namespace quolt
