// A pass's echo held back on a terminal: of the glyphs held, only what an
// 80x25 screen would still show of them at the end is kept, so that a long
// pass does not flood the terminal. A plain record and its arithmetic; the
// stream (stream_output.cpp) sends what a release gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quolt {

struct HeldEcho {
    bool holding = false;  // glyphs are held back now
    int64_t count = 0;     // how many glyphs were held
    int column = 1;        // the column the first of them starts at (1 to 80)
    uint8_t colour = 7;    // their colour
    bool blink = false;    // and blink
    std::string tail;      // the last of them, as many as a screen can show
};

// What the stream sends when the held echo is released: a line end first
// (in place of the rows that would have scrolled away), then the glyphs from
// the column, in the colour.
struct EchoRelease {
    bool lineEndFirst = false;
    std::string glyphs;
    int column = 1;
    uint8_t colour = 7;
    bool blink = false;
};

// Starts holding afresh (the colour and column of the last hold are kept
// until glyphs come).
void startHoldingEcho(HeldEcho& held);

// Holds glyphs written from startColumn. False when they cannot join those
// held (another colour): the caller releases what is held, starts holding
// afresh, and holds them then.
bool holdEchoGlyphs(HeldEcho& held, std::string_view bytes, int startColumn, uint8_t colour,
                    bool blink);

// Stops holding, and gives what the full echo would leave on the screen: its
// last rows of glyphs, wrapped as they would have been.
EchoRelease releaseHeldEcho(HeldEcho& held);

}  // namespace quolt
