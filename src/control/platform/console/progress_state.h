// What the progress line of a long pass knows: part of the live console
// (console.h), drawn by progress_line.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "terminal_capabilities.h"

namespace quolt {

constexpr int FALLBACK_TERMINAL_COLUMNS = 80;  // where the terminal does not tell its width

struct ProgressState {
    bool wanted = false;                              // this run shows progress
    bool active = false;                              // a pass is under way
    bool drawn = false;                               // the line stands on the terminal
    int64_t total = 0;                                // bytes of the pass
    int column = 1;                                   // where the line starts on the 80-column row
    int terminalColumns = FALLBACK_TERMINAL_COLUMNS;  // the terminal's width
    TerminalStrings strings;                          // what the terminal is sent
    double started = 0;                               // the pass's start on the clock
    double lastDrawn = 0;                             // the last redraw on the clock
    std::string unit;                                 // what is counted; "" for bytes
};

}  // namespace quolt
