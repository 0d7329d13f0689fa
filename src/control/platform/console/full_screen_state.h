// What the full-screen output knows of its terminal: part of the live
// console (console.h), drawn by full_screen.cpp.
#pragma once

#include <chrono>
#include <string>

#include "frame_render.h"
#include "screen.h"
#include "terminal_capabilities.h"

namespace quolt {

struct FullScreenState {
    using Clock = std::chrono::steady_clock;

    bool active = false;           // drawing was started and not finished
    int fd = -1;                   // the terminal drawn on
    bool broken = false;           // a write was refused (terminal gone): nothing more is drawn
    TerminalPicture shown;         // what the terminal shows
    TerminalStrings strings;       // what it is sent
    bool dirty = false;            // the model changed since the last frame
    Clock::time_point dirtySince;  // when the first change after the last frame came
    bool sizeKnown = false;        // columns and rows were read from the terminal
    int columns = SCREEN_COLUMNS;  // the terminal's size
    int rows = SCREEN_ROWS;
    bool noticeShown = false;  // the too-small notice stands on the terminal
    std::string frame;         // bytes of the frame being drawn (kept for its capacity)
};

}  // namespace quolt
