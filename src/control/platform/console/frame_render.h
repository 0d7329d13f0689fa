// The full-screen picture: the bytes that bring a terminal from what it shows
// to what the screen model holds.
#pragma once

#include <array>
#include <string>

#include "colour_depth.h"
#include "screen.h"
#include "terminal_capabilities.h"

namespace quolt {

// What the terminal shows, as far as the program knows it.
struct TerminalPicture {
    bool valid = false;  // false: the content is unknown, the next frame repaints all
    std::array<Cell, SCREEN_COLUMNS * SCREEN_ROWS> cells{};  // the cells drawn, row 1 first
    int cursorRow = 0;      // where the cursor was left (0: unknown)
    int cursorColumn = 0;   // 1 to 80 (0: unknown)
    int penColour = -1;     // the terminal's current foreground (-1: unknown)
    bool penBlink = false;  // the terminal's blink attribute, when penColour is known
};

// ANSI foreground code of a PC colour 0 to 15: 90 to 97 for the bright
// eight with sixteen colours; with eight, the dark partner (30 to 37), which
// bold (SGR 1) brightens.
int ansiForeground(int colour, ColourDepth depth = ColourDepth::Sixteen);

// True when the colour is shown bright through bold at that depth.
bool brightByBold(int colour, ColourDepth depth);

// Appends to out the bytes that make the terminal show rows 1 to
// visibleRows (24 or 25) of the model and its cursor, and records the result
// in shown. Appends nothing when the terminal already shows exactly that.
// Every escape is the terminal's own string (strings). Without colour the
// cells keep their places and blink, and no colour escape is sent.
void renderFrame(TerminalPicture& shown, const ScreenModel& model, int visibleRows,
                 std::string& out, const TerminalStrings& strings = ansiTerminalStrings());

// The plain notice shown instead of the picture on a terminal smaller than
// 80x24; the picture is repainted whole when it is large enough again.
std::string renderSizeNotice(int columns, int rows,
                             const TerminalStrings& strings = ansiTerminalStrings());

// The bytes that turn every attribute off: SGR 0 where the terminal's
// attributes are joined ANSI ones, else its sgr0.
std::string attributeReset(const TerminalStrings& strings);

// The bytes that put the cursor at row and column (1-based).
std::string cursorAt(const TerminalStrings& strings, int row, int column);

// Writes the decimal digits of a non-negative number into buffer (room for
// 11) and returns how many; safe in a signal handler.
std::size_t formatDecimal(int value, char* buffer);

}  // namespace quolt
