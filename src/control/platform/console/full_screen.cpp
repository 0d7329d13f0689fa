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
    if (!full().broken && !bytes.empty() && !writeAllTo(full().fd, bytes.data(), bytes.size())) {
        full().broken = true;
    }
}

void readSize() {
    winsize size{};
    if (ioctl(full().fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        full().columns = size.ws_col;
        full().rows = size.ws_row;
    } else {
        full().columns = SCREEN_COLUMNS;
        full().rows = SCREEN_ROWS;
    }
    full().sizeKnown = true;
}

bool tooSmall() { return full().columns < SCREEN_COLUMNS || full().rows < MINIMUM_ROWS; }

// The end of what leaves the terminal below the picture: a line end unless
// the cursor stands in column 1, the cursor shown.
std::string lineEndAndCursor() {
    const bool pastColumnOne =
        full().noticeShown || (full().shown.valid && full().shown.cursorColumn > 1);
    std::string bytes = pastColumnOne ? "\r\n" : "";
    bytes += full().strings.showCursor;
    return bytes;
}

// What a signal writes to leave the terminal usable below the picture: a
// frame may be cut off, so a sequence in the middle is cancelled and the
// cursor put back where the last whole frame left it.
void noteRestoreBytes() {
    std::string bytes = "\x18";
    bytes += attributeReset(full().strings);
    if (full().shown.valid) {
        bytes += cursorAt(full().strings, full().shown.cursorRow, full().shown.cursorColumn);
    }
    setTerminalRestoreBytes(full().fd, bytes + lineEndAndCursor());
}

void drawFrame() {
    if (takeTerminalResize() || !full().sizeKnown) {
        readSize();
        full().shown.valid = false;
        full().noticeShown = false;
    }
    full().dirty = false;
    full().frame.clear();
    if (tooSmall()) {
        if (!full().noticeShown) {
            full().frame = renderSizeNotice(full().columns, full().rows, full().strings);
            full().noticeShown = true;
        }
    } else {
        renderFrame(full().shown, liveScreen(),
                    full().rows > MINIMUM_ROWS ? SCREEN_ROWS : MINIMUM_ROWS, full().frame,
                    full().strings);
    }
    send(full().frame);
    noteRestoreBytes();
}

}  // namespace

void startFullScreen(int fd, const TerminalStrings& strings) {
    full() = FullScreenState{};
    full().strings = strings;
    full().active = true;
    full().fd = fd;
    noteRestoreBytes();
}

void noteModelChanged() {
    if (!full().active) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!full().dirty) {
        full().dirty = true;
        full().dirtySince = now;
    } else if (now - full().dirtySince >= FRAME_INTERVAL) {
        drawFrame();
    }
}

void presentFullScreen() {
    if (full().active && (full().dirty || terminalResizePending())) {
        drawFrame();
    }
}

bool fullScreenHidden() { return full().active && full().sizeKnown && tooSmall(); }

void invalidateFullScreen() {
    full().shown.valid = false;
    full().noticeShown = false;
    if (full().active) {
        noteRestoreBytes();
    }
}

void releaseFullScreenForCommand() {
    presentFullScreen();
    if (full().active) {
        send(attributeReset(full().strings));
        full().shown.penColour = -1;
    }
}

void finishFullScreen() {
    if (!full().active) {
        return;
    }
    presentFullScreen();
    std::string closing = attributeReset(full().strings);
    closing += lineEndAndCursor();
    send(closing);
    full().active = false;
    setTerminalRestoreBytes(full().fd, "");
}

}  // namespace quolt
