#include "progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "clock.h"
#include "console.h"
#include "descriptor_io.h"
#include "signals.h"
#include "terminal_capabilities.h"

namespace quolt {
namespace {

// The line appears once a pass has run this long ...
constexpr double FIRST_DRAW_SECONDS = 1.0;
// ... and is redrawn at most this often.
constexpr double REDRAW_SECONDS = 0.25;
// Narrower than this, the line is not worth drawing.
constexpr int NARROWEST_LINE = 12;
constexpr int PROGRESS_FD = 2;

ProgressState& progress() { return liveConsole().progress; }

std::string sizeText(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
    }
    return text;
}

std::string durationText(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// The terminal's width now, read again after a resize (SIGWINCH).
void readWidth(bool always) {
    if (!takeTerminalWidthChange() && !always) {
        return;
    }
    winsize size{};
    progress().terminalColumns = ioctl(PROGRESS_FD, TIOCGWINSZ, &size) == 0 && size.ws_col > 0
                                     ? size.ws_col
                                     : FALLBACK_TERMINAL_COLUMNS;
}

// Where the line starts on the terminal's own row, from 0: a narrower
// terminal has wrapped the text before it.
int lineOffset() { return (progress().column - 1) % progress().terminalColumns; }

// Carriage return, then forward to the line's column; "" when the terminal
// cannot move its cursor forward.
std::string toLineStart() {
    const int offset = lineOffset();
    if (offset == 0) {
        return "\r";
    }
    const std::string forward = expandTerminalString(progress().strings.cursorRight, offset);
    return forward.empty() ? std::string() : '\r' + forward;
}

void draw(int64_t done, double now) {
    ProgressState& state = progress();
    readWidth(false);
    // The last column stays free: a character there would leave the cursor
    // waiting to wrap, and the next carriage return on the row below.
    const int width = state.terminalColumns - lineOffset() - 1;
    const std::string start = toLineStart();
    const double seconds = now - state.started;
    const std::string text =
        state.unit.empty() ? progressText(done, state.total, seconds, width)
                           : countedProgressText(done, state.total, seconds, width, state.unit);
    if (text.empty() || start.empty()) {
        return;
    }
    // A signal that ends the run erases the line as it puts the terminal back.
    const std::string& erase = state.strings.clearToLineEnd;
    setProgressEraseBytes(PROGRESS_FD, start + erase);
    (void)writeAllTo(PROGRESS_FD, start + text + erase);
    state.drawn = true;
    state.lastDrawn = now;
}

}  // namespace

void setProgressWanted(bool wanted) { progress().wanted = wanted; }

void startProgress(int64_t total, int column) {
    ProgressState& state = progress();
    // Redrawing in place needs a terminal that moves its cursor as told and
    // erases to the end of a row.
    state.active = state.wanted && isatty(PROGRESS_FD) == 1;
    if (state.active) {
        state.strings = terminalStringsFor(std::getenv("TERM"));
        state.active = state.strings.addressesCursor() && !state.strings.clearToLineEnd.empty();
        readWidth(true);
    }
    state.drawn = false;
    state.total = total;
    state.column = column;
    state.started = monotonicSeconds();
    state.unit.clear();
}

void startCountedProgress(int64_t total, const std::string& unit) {
    startProgress(total, 1);
    progress().unit = unit;
}

void advanceProgress(int64_t done) {
    ProgressState& state = progress();
    if (!state.active) {
        return;
    }
    const double now = monotonicSeconds();
    if (now - state.started >= FIRST_DRAW_SECONDS &&
        (!state.drawn || now - state.lastDrawn >= REDRAW_SECONDS)) {
        draw(done, now);
    }
}

void finishProgress() {
    ProgressState& state = progress();
    if (state.drawn) {
        readWidth(false);
        (void)writeAllTo(PROGRESS_FD, toLineStart() + state.strings.clearToLineEnd);
        setProgressEraseBytes(PROGRESS_FD, "");
    }
    state.active = false;
    state.drawn = false;
}

std::string progressText(int64_t done, int64_t total, double seconds, int width) {
    if (width < NARROWEST_LINE) {
        return "";
    }
    std::string text =
        sizeText(static_cast<double>(done)) + " of " + sizeText(static_cast<double>(total));
    if (seconds > 0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        text += ", " + sizeText(rate) + "/s, " +
                durationText(static_cast<double>(total - done) / rate) + " left";
    }
    return text.substr(0, static_cast<std::size_t>(width));
}

std::string countedProgressText(int64_t done, int64_t total, double seconds, int width,
                                const std::string& unit) {
    if (width < NARROWEST_LINE) {
        return "";
    }
    std::string text = std::to_string(done) + " of " + std::to_string(total) + " " + unit;
    if (seconds > 0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        text += ", " + durationText(static_cast<double>(total - done) / rate) + " left";
    }
    return text.substr(0, static_cast<std::size_t>(width));
}

}  // namespace quolt
