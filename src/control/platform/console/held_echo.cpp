#include "held_echo.h"

#include <cstddef>

#include "screen.h"

namespace quolt {
namespace {

// The glyphs a screen shows at most once output has scrolled: its scroll
// area, every row full.
constexpr std::size_t HELD_GLYPHS = static_cast<std::size_t>(SCREEN_COLUMNS * SCROLL_ROWS);

}  // namespace

void startHoldingEcho(HeldEcho& held) {
    held.holding = true;
    held.count = 0;
    held.tail.clear();
}

bool holdEchoGlyphs(HeldEcho& held, std::string_view bytes, int startColumn, uint8_t colour,
                    bool blink) {
    if (held.count == 0) {
        held.column = startColumn;
        held.colour = colour;
        held.blink = blink;
    } else if (colour != held.colour || blink != held.blink) {
        return false;
    }
    held.count += static_cast<int64_t>(bytes.size());
    if (bytes.size() >= HELD_GLYPHS) {
        held.tail.assign(bytes.substr(bytes.size() - HELD_GLYPHS));
        return true;
    }
    held.tail.append(bytes);
    if (held.tail.size() > HELD_GLYPHS) {
        held.tail.erase(0, held.tail.size() - HELD_GLYPHS);
    }
    return true;
}

// The rows before the last SCROLL_ROWS would have scrolled away; in their
// place one line end, the one the last of them ended with.
EchoRelease releaseHeldEcho(HeldEcho& held) {
    held.holding = false;
    EchoRelease release;
    release.column = held.column;
    release.colour = held.colour;
    release.blink = held.blink;
    const int64_t firstRow = SCREEN_COLUMNS - held.column + 1;
    const int64_t rows = held.count <= firstRow
                             ? 1
                             : 1 + (held.count - firstRow + SCREEN_COLUMNS - 1) / SCREEN_COLUMNS;
    std::string_view tail = held.tail;
    if (rows > SCROLL_ROWS) {
        const int64_t skipped = firstRow + (rows - SCROLL_ROWS - 1) * SCREEN_COLUMNS;
        tail = tail.substr(tail.size() - static_cast<std::size_t>(held.count - skipped));
        release.lineEndFirst = true;
        release.column = 1;
    }
    release.glyphs.assign(tail);
    held.tail.clear();
    return release;
}

}  // namespace quolt
