// Drawing the screen model on a terminal.
#include "full_screen.h"

#include <sys/ioctl.h>

#include <chrono>
#include <string>

#include "console.h"
#include "descriptor_io.h"
#include "frame_render.h"
#include "screen.h"
#include "signals.h"
#include "terminal.h"

namespace quolt {
namespace {

using Clock = FullScreenState::Clock;

// How long changes gather before they are drawn (about 33 frames a second).
constexpr auto FRAME_INTERVAL = std::chrono::milliseconds(30);
// The smallest terminal the picture fits: row 25 only ever holds blanks.
constexpr int MINIMUM_ROWS = SCROLL_ROWS;

FullScreenState& full() { return liveConsole().fullScreen; }

void send(const std::string& bytes) {
    FullScreenState& state = full();
    if (!state.broken && !bytes.empty() && !writeAllTo(state.fd, bytes.data(), bytes.size())) {
        state.broken = true;
    }
}

void readSize() {
    FullScreenState& state = full();
    winsize size{};
    if (ioctl(state.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        state.columns = size.ws_col;
        state.rows = size.ws_row;
    } else {
        state.columns = SCREEN_COLUMNS;
        state.rows = SCREEN_ROWS;
    }
    state.sizeKnown = true;
}

bool tooSmall() { return full().columns < SCREEN_COLUMNS || full().rows < MINIMUM_ROWS; }

// The end of what leaves the terminal below the picture: a line end unless
// the cursor stands in column 1, the cursor shown.
std::string lineEndAndCursor() {
    FullScreenState& state = full();
    const bool pastColumnOne =
        state.noticeShown || (state.shown.valid && state.shown.cursorColumn > 1);
    std::string bytes = pastColumnOne ? "\r\n" : "";
    bytes += state.strings.showCursor;
    return bytes;
}

// What a signal writes to leave the terminal usable below the picture: a
// frame may be cut off, so a sequence in the middle is cancelled and the
// cursor put back where the last whole frame left it.
void noteRestoreBytes() {
    FullScreenState& state = full();
    std::string bytes = "\x18";
    bytes += attributeReset(state.strings);
    if (state.shown.valid) {
        bytes += cursorAt(state.strings, state.shown.cursorRow, state.shown.cursorColumn);
    }
    setTerminalRestoreBytes(state.fd, bytes + lineEndAndCursor());
}

void drawFrame() {
    FullScreenState& state = full();
    if (takeTerminalResize() || !state.sizeKnown) {
        readSize();
        state.shown.valid = false;
        state.noticeShown = false;
    }
    state.dirty = false;
    state.frame.clear();
    if (tooSmall()) {
        if (!state.noticeShown) {
            state.frame = renderSizeNotice(state.columns, state.rows, state.strings);
            state.noticeShown = true;
        }
    } else {
        renderFrame(state.shown, liveScreen(),
                    state.rows > MINIMUM_ROWS ? SCREEN_ROWS : MINIMUM_ROWS, state.frame,
                    state.strings);
    }
    send(state.frame);
    noteRestoreBytes();
}

}  // namespace

void startFullScreen(int fd, const TerminalStrings& strings) {
    FullScreenState& state = full();
    state = FullScreenState{};
    state.strings = strings;
    state.active = true;
    state.fd = fd;
    noteRestoreBytes();
}

void noteModelChanged() {
    FullScreenState& state = full();
    if (!state.active) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!state.dirty) {
        state.dirty = true;
        state.dirtySince = now;
    } else if (now - state.dirtySince >= FRAME_INTERVAL) {
        drawFrame();
    }
}

void presentFullScreen() {
    FullScreenState& state = full();
    if (state.active && (state.dirty || terminalResizePending())) {
        drawFrame();
    }
}

bool fullScreenHidden() { return full().active && full().sizeKnown && tooSmall(); }

void invalidateFullScreen() {
    FullScreenState& state = full();
    state.shown.valid = false;
    state.noticeShown = false;
    if (state.active) {
        noteRestoreBytes();
    }
}

void releaseFullScreenForCommand() {
    FullScreenState& state = full();
    presentFullScreen();
    if (state.active) {
        send(attributeReset(state.strings));
        state.shown.penColour = -1;
    }
}

void finishFullScreen() {
    FullScreenState& state = full();
    if (!state.active) {
        return;
    }
    presentFullScreen();
    std::string closing = attributeReset(state.strings);
    closing += lineEndAndCursor();
    send(closing);
    state.active = false;
    setTerminalRestoreBytes(state.fd, "");
}

}  // namespace quolt
