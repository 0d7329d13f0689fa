// Every key sequence the terminal decoder knows, as xterm, VT220, rxvt, the
// Linux console and tmux send them, with the PC key each one gives. Shared by
// the decoder's own test and by the tests that drive the menu and every
// "Press any key" wait with each sequence.
#pragma once

#include <string>
#include <vector>

namespace quolt::test {

struct KeySequence {
    const char* encoding;           // the terminal that sends it
    std::string bytes;              // all of one key
    std::string key;                // the PC's key: one byte, or 0 and the scan code
    bool settledByTimeout = false;  // the start of longer sequences: only the timeout ends it
};

inline std::string scanKey(int code) { return std::string{'\0', static_cast<char>(code)}; }

// A sequence the table does not know: still one key without a character.
inline const KeySequence UNKNOWN_SEQUENCE = {"unknown", "\x1b[99~", scanKey(255)};

inline std::vector<KeySequence> knownKeySequences() {
    using namespace std::string_literals;
    const auto s = scanKey;
    // clang-format off
    return {
        // Character keys and the control bytes: Ctrl-A to Ctrl-Z are 1 to 26
        // (Ctrl-C and Ctrl-Z raise their signals instead), Ctrl-J is 10,
        // Enter 13, Ctrl-\ 28, Ctrl-] 29, Ctrl-^ 30, Ctrl-_ 31.
        {"any", "a", "a"}, {"any", "Z", "Z"}, {"any", "5", "5"}, {"any", " ", " "},
        {"any", "\xc3\xa4", "\x84"}, {"any", "\xe2\x82\xac", "?"},
        {"any", "\r", "\r"}, {"any", "\n", "\n"}, {"any", "\t", "\t"}, {"any", "\x01", "\x01"},
        {"any", "\x1c", "\x1c"}, {"any", "\x1d", "\x1d"}, {"any", "\x1e", "\x1e"}, {"any", "\x1f", "\x1f"},
        {"any", "\x7f", "\b"}, {"any", "\b", "\b"}, {"any", "\0"s, s(3)},
        {"any", "\x1b", "\x1b", true},
        // xterm: cursor keys in normal and application mode, with Shift
        // (the plain key), Ctrl and Alt.
        {"xterm", "\x1b[A", s(72)}, {"xterm", "\x1b[B", s(80)}, {"xterm", "\x1b[C", s(77)},
        {"xterm", "\x1b[D", s(75)}, {"xterm", "\x1b[H", s(71)}, {"xterm", "\x1b[F", s(79)},
        {"xterm", "\x1bOA", s(72)}, {"xterm", "\x1bOB", s(80)}, {"xterm", "\x1bOC", s(77)},
        {"xterm", "\x1bOD", s(75)}, {"xterm", "\x1bOH", s(71)}, {"xterm", "\x1bOF", s(79)},
        {"xterm", "\x1b[1;2A", s(72)}, {"xterm", "\x1b[1;5A", s(141)}, {"xterm", "\x1b[1;5B", s(145)},
        {"xterm", "\x1b[1;5C", s(116)}, {"xterm", "\x1b[1;5D", s(115)}, {"xterm", "\x1b[1;5H", s(119)},
        {"xterm", "\x1b[1;5F", s(117)}, {"xterm", "\x1b[1;3A", s(152)}, {"xterm", "\x1b[1;3D", s(155)},
        {"xterm", "\x1b[1;7C", s(157)}, {"xterm", "\x1b[1;6D", s(115)},
        // xterm: the editing keys, plain and with Ctrl and Alt.
        {"xterm", "\x1b[2~", s(82)}, {"xterm", "\x1b[3~", s(83)}, {"xterm", "\x1b[5~", s(73)},
        {"xterm", "\x1b[6~", s(81)}, {"xterm", "\x1b[2;5~", s(146)}, {"xterm", "\x1b[3;5~", s(147)},
        {"xterm", "\x1b[5;5~", s(132)}, {"xterm", "\x1b[6;5~", s(118)}, {"xterm", "\x1b[3;3~", s(163)},
        {"xterm", "\x1b[3;2~", s(83)},
        // xterm: F1 to F12 plain and with Shift, Ctrl, Alt (also the older
        // ESC O modifier form).
        {"xterm", "\x1bOP", s(59)}, {"xterm", "\x1bOQ", s(60)}, {"xterm", "\x1bOR", s(61)},
        {"xterm", "\x1bOS", s(62)}, {"xterm", "\x1b[15~", s(63)}, {"xterm", "\x1b[17~", s(64)},
        {"xterm", "\x1b[18~", s(65)}, {"xterm", "\x1b[19~", s(66)}, {"xterm", "\x1b[20~", s(67)},
        {"xterm", "\x1b[21~", s(68)}, {"xterm", "\x1b[23~", s(133)}, {"xterm", "\x1b[24~", s(134)},
        {"xterm", "\x1b[1;2P", s(84)}, {"xterm", "\x1b[1;5Q", s(95)}, {"xterm", "\x1b[1;3R", s(106)},
        {"xterm", "\x1b[1;6S", s(97)}, {"xterm", "\x1b[15;2~", s(88)}, {"xterm", "\x1b[17;5~", s(99)},
        {"xterm", "\x1b[21;2~", s(93)}, {"xterm", "\x1b[21;5~", s(103)}, {"xterm", "\x1b[21;3~", s(113)},
        {"xterm", "\x1b[23;2~", s(135)}, {"xterm", "\x1b[24;2~", s(136)}, {"xterm", "\x1b[23;5~", s(137)},
        {"xterm", "\x1b[24;5~", s(138)}, {"xterm", "\x1b[23;3~", s(139)}, {"xterm", "\x1b[24;3~", s(140)},
        {"xterm", "\x1bO2P", s(84)}, {"xterm", "\x1bO5Q", s(95)},
        // xterm: Shift-Tab, keypad 5 without Num Lock, the keypad in
        // application mode.
        {"xterm", "\x1b[Z", s(15)}, {"xterm", "\x1b[E", s(76)}, {"xterm", "\x1bOE", s(76)},
        {"xterm", "\x1b[1;5E", s(143)}, {"xterm", "\x1bOM", "\r"}, {"xterm", "\x1bOq", "1"},
        {"xterm", "\x1bOp", "0"}, {"xterm", "\x1bOj", "*"}, {"xterm", "\x1bOX", "="},
        // xterm: Alt as an Escape before the character; Escape with an
        // introducer and nothing after it is Alt with that character.
        {"xterm", "\x1bx", s(45)}, {"xterm", "\x1bX", s(45)}, {"xterm", "\x1bq", s(16)},
        {"xterm", "\x1bm", s(50)}, {"xterm", "\x1b" "1", s(120)}, {"xterm", "\x1b" "9", s(128)},
        {"xterm", "\x1b" "0", s(129)}, {"xterm", "\x1b-", s(130)}, {"xterm", "\x1b=", s(131)},
        {"xterm", "\x1b;", s(39)}, {"xterm", "\x1b/", s(53)}, {"xterm", "\x1b!", s(120)},
        {"xterm", "\x1b[", s(26), true}, {"xterm", "\x1bO", s(24), true},
        // xterm's modifyOtherKeys: ESC [ 27 ; modifiers ; code ~.
        {"xterm", "\x1b[27;5;106~", "\n"}, {"xterm", "\x1b[27;3;120~", s(45)},
        {"xterm", "\x1b[27;5;13~", "\n"}, {"xterm", "\x1b[27;3;13~", s(28)},
        {"xterm", "\x1b[27;2;9~", s(15)}, {"xterm", "\x1b[27;5;9~", s(148)},
        {"xterm", "\x1b[27;5;92~", "\x1c"}, {"xterm", "\x1b[27;5;50~", s(3)},
        // VT220: the editing keys and F6 to F20 (F13 to F20 stand for
        // Shift-F3 to Shift-F10).
        {"VT220", "\x1b[1~", s(71)}, {"VT220", "\x1b[4~", s(79)}, {"VT220", "\x1b[25~", s(86)},
        {"VT220", "\x1b[26~", s(87)}, {"VT220", "\x1b[28~", s(88)}, {"VT220", "\x1b[29~", s(89)},
        {"VT220", "\x1b[31~", s(90)}, {"VT220", "\x1b[32~", s(91)}, {"VT220", "\x1b[33~", s(92)},
        {"VT220", "\x1b[34~", s(93)},
        // rxvt: F1 to F5, Home, End; modifiers as the last byte ($ Shift,
        // ^ Ctrl, @ Ctrl and Shift); Shift and Ctrl with the cursor keys;
        // Alt as an Escape before the whole sequence.
        {"rxvt", "\x1b[11~", s(59)}, {"rxvt", "\x1b[12~", s(60)}, {"rxvt", "\x1b[13~", s(61)},
        {"rxvt", "\x1b[14~", s(62)}, {"rxvt", "\x1b[7~", s(71)}, {"rxvt", "\x1b[8~", s(79)},
        {"rxvt", "\x1b[23$", s(135)}, {"rxvt", "\x1b[24$", s(136)}, {"rxvt", "\x1b[25$", s(86)},
        {"rxvt", "\x1b[11^", s(94)}, {"rxvt", "\x1b[24^", s(138)}, {"rxvt", "\x1b[12@", s(95)},
        {"rxvt", "\x1b[2$", s(82)}, {"rxvt", "\x1b[2^", s(146)}, {"rxvt", "\x1b[3^", s(147)},
        {"rxvt", "\x1b[5^", s(132)}, {"rxvt", "\x1b[6^", s(118)}, {"rxvt", "\x1b[7^", s(119)},
        {"rxvt", "\x1b[8^", s(117)},
        {"rxvt", "\x1b[a", s(72)}, {"rxvt", "\x1b[b", s(80)}, {"rxvt", "\x1b[c", s(77)},
        {"rxvt", "\x1b[d", s(75)}, {"rxvt", "\x1bOa", s(141)}, {"rxvt", "\x1bOb", s(145)},
        {"rxvt", "\x1bOc", s(116)}, {"rxvt", "\x1bOd", s(115)},
        {"rxvt", "\x1b\x1b[11~", s(104)}, {"rxvt", "\x1b\x1b[A", s(152)},
        {"rxvt", "\x1b\x1b[3~", s(163)}, {"rxvt", "\x1b\x1b", s(1), true},
        {"rxvt", "\x1bOu", "5"},
        // The Linux console: F1 to F5, keypad 5.
        {"linux", "\x1b[[A", s(59)}, {"linux", "\x1b[[B", s(60)}, {"linux", "\x1b[[C", s(61)},
        {"linux", "\x1b[[D", s(62)}, {"linux", "\x1b[[E", s(63)}, {"linux", "\x1b[G", s(76)},
        // tmux: its own forms where they differ, and its extended keys
        // (ESC [ code ; modifiers u).
        {"tmux", "\x1b[1;3B", s(160)}, {"tmux", "\x1b[5;3~", s(153)}, {"tmux", "\x1b[6;3~", s(161)},
        {"tmux", "\x1b[2;3~", s(162)}, {"tmux", "\x1b[1;3H", s(151)}, {"tmux", "\x1b[1;3F", s(159)},
        {"tmux", "\x1b[106;5u", "\n"}, {"tmux", "\x1b[120;3u", s(45)}, {"tmux", "\x1b[49;3u", s(120)},
        {"tmux", "\x1b[9;2u", s(15)}, {"tmux", "\x1b[13;3u", s(28)}, {"tmux", "\x1b[127;3u", s(14)},
        {"tmux", "\x1b[27;3u", s(1)}, {"tmux", "\x1b[97;2u", "A"}, {"tmux", "\x1b[93;5u", "\x1d"},
        {"tmux", "\x1b[95;5u", "\x1f"}, {"tmux", "\x1b[127;5u", "\x7f"},
    };
    // clang-format on
}

}  // namespace quolt::test
