// What the terminal named by TERM can do and the strings that make it do
// so, from the terminfo database (through libtinfo).
#pragma once

#include <string>

#include "colour_depth.h"

namespace quolt {

// The strings the console sends a terminal, as its terminfo entry gives
// them ("" for one it lacks). The parameterised ones stay in terminfo's own
// form and are expanded by expandTerminalString; padding ($<5>) is dropped,
// as the bytes go straight to the terminal. A plain record of values: the
// drawing reads nothing else, and tests build one for themselves.
struct TerminalStrings {
    std::string cursorAddress;    // cup: row and column, from 0
    std::string clearScreen;      // clear: cursor home, display erased
    std::string hideCursor;       // civis
    std::string showCursor;       // cnorm
    std::string cursorUp;         // cuu1
    std::string columnAddress;    // hpa: column, from 0
    std::string cursorRight;      // cuf: how many columns
    std::string clearToLineEnd;   // el
    std::string resetAttributes;  // sgr0
    std::string bold;             // bold
    std::string blink;            // blink
    std::string foreground;       // setaf (ANSI order) or setf (PC order)
    std::string background;       // setab or setb, as the foreground
    bool pcColourOrder = false;   // foreground and background are setf and setb
    // The colour and attribute strings are ANSI's select-graphic-rendition
    // sequences (ESC [ n m) with sgr0 a reset: several are sent joined in
    // one sequence, and reset by SGR 0.
    bool joinedAttributes = false;
    ColourDepth depth = ColourDepth::None;  // the colours drawn with these strings

    bool addressesCursor() const { return !cursorAddress.empty(); }
};

// The strings of an ANSI terminal (ECMA-48, as xterm and the Linux console
// speak it) with the colours of the given depth: for a terminal whose name
// has no terminfo entry, and for tests.
TerminalStrings ansiTerminalStrings(ColourDepth depth = ColourDepth::Sixteen);

// The strings of the terminal named term. None at all (a plain terminal)
// for TERM unset, empty or "dumb", and for an entry without cursor
// addressing (cup). A name that has no entry in the database is taken for an
// ANSI terminal without colours, as nearly every terminal today is one.
// Entries are looked up where ncurses keeps them ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, the system's directories).
TerminalStrings terminalStringsFor(const char* term);

// A parameterised string with its parameters put in (tparm); "" for an
// empty or malformed one.
std::string expandTerminalString(const std::string& form, int first, int second = 0);

// The string that sets PC colour 0 to 15 through form (the foreground's or
// the background's), in the colour order of strings; "" without one.
std::string colourString(const TerminalStrings& strings, const std::string& form, int colour);

}  // namespace quolt
