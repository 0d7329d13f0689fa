// The console model: the PC text screen's rules for writing, wrapping and
// scrolling, and the hand-over of every change to the output in use.
#include "screen.h"

#include <algorithm>

#include "console.h"
#include "full_screen.h"
#include "operation_failure.h"
#include "stream_output.h"

namespace quolt {
namespace {

constexpr int SCROLL_CELLS = SCREEN_COLUMNS * SCROLL_ROWS;

Cell& cellRef(ScreenModel& model, int row, int column) {
    return model.cells[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + column - 1)];
}

Cell blankCell(const ScreenModel& model) { return Cell{' ', model.colour, model.blink}; }

// Moves the scroll area (rows 1 to 24) up by count rows; the rows that come
// in at the bottom are blank in the current colour. Row 25 stays.
void scrollUp(ScreenModel& model, long long count) {
    const auto rows = static_cast<int>(std::min<long long>(count, SCROLL_ROWS));
    const auto first = model.cells.begin();
    const auto areaEnd = first + SCROLL_CELLS;
    const auto shift = rows * SCREEN_COLUMNS;
    std::copy(first + shift, areaEnd, first);
    std::fill(areaEnd - shift, areaEnd, blankCell(model));
}

// True when a string of that length starts on the next row.
bool startsOnNextRow(const ScreenModel& model, std::size_t size) {
    const auto length = static_cast<long long>(size);
    return model.cursorColumn + length - 1 > SCREEN_COLUMNS && length <= SCREEN_COLUMNS;
}

void modelChanged() {
    if (liveConsole().output == ConsoleOutput::FullScreen) {
        noteModelChanged();
    }
}

bool streaming() { return liveConsole().output == ConsoleOutput::Stream; }

}  // namespace

const Cell& cellAt(const ScreenModel& model, int row, int column) {
    return model.cells[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + column - 1)];
}

void clearScreen(ScreenModel& model) {
    model.cells.fill(blankCell(model));
    model.cursorRow = 1;
    model.cursorColumn = 1;
    model.newLinePending = false;
}

void setForeground(ScreenModel& model, int colour) {
    if (colour < 0 || colour > 31) {
        throw OperationFailure{};
    }
    model.colour = static_cast<uint8_t>(colour & 15);
    model.blink = colour > 15;
}

// Worked out in "virtual rows" (the rows the text would reach on an endless
// screen), so that a long write only touches the cells that stay visible
// and scrolls once, by the whole amount.
void showGlyphs(ScreenModel& model, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    model.newLinePending = false;
    const long long startRow = model.cursorRow;
    const long long startOffset = model.cursorColumn - 1;  // from the start of startRow
    const long long endOffset = startOffset + static_cast<long long>(bytes.size());
    const long long endRow = startRow + endOffset / SCREEN_COLUMNS;  // virtual row of the cursor
    const long long scrolled = std::max(0LL, endRow - SCROLL_ROWS);
    if (scrolled > 0) {
        scrollUp(model, scrolled);
    }
    // The first byte that is still on the screen afterwards.
    const long long firstOffset = std::max(startOffset, (scrolled + 1 - startRow) * SCREEN_COLUMNS);
    for (long long offset = firstOffset; offset < endOffset; ++offset) {
        const auto row = static_cast<int>(startRow + offset / SCREEN_COLUMNS - scrolled);
        const auto column = static_cast<int>(offset % SCREEN_COLUMNS + 1);
        const auto byte = bytes[static_cast<std::size_t>(offset - startOffset)];
        cellRef(model, row, column) =
            Cell{static_cast<unsigned char>(byte), model.colour, model.blink};
    }
    model.cursorRow = static_cast<int>(endRow - scrolled);
    model.cursorColumn = static_cast<int>(endOffset % SCREEN_COLUMNS + 1);
    // Filling row 24 to column 80 scrolled already; the newLine that
    // follows is served by that scroll.
    model.newLinePending = model.cursorColumn == 1 && endRow > SCROLL_ROWS;
}

void writeText(ScreenModel& model, std::string_view text) {
    if (startsOnNextRow(model, text.size())) {
        (void)newLine(model);
    }
    showGlyphs(model, text);
}

bool newLine(ScreenModel& model) {
    if (model.newLinePending) {
        model.newLinePending = false;
        return false;
    }
    model.cursorColumn = 1;
    if (model.cursorRow < SCROLL_ROWS) {
        ++model.cursorRow;
    } else {
        scrollUp(model, 1);
    }
    return true;
}

bool eraseBack(ScreenModel& model) {
    if (model.cursorRow == 1 && model.cursorColumn == 1) {
        return false;
    }
    if (model.cursorColumn > 1) {
        --model.cursorColumn;
    } else {
        --model.cursorRow;
        model.cursorColumn = SCREEN_COLUMNS;
    }
    cellRef(model, model.cursorRow, model.cursorColumn) = blankCell(model);
    model.newLinePending = false;
    return true;
}

const ScreenModel& liveScreen() { return liveConsole().screen; }

void setConsoleOutput(ConsoleOutput output, int fd, const TerminalStrings& strings) {
    finishConsoleOutput();
    liveConsole().output = output;
    if (output == ConsoleOutput::Stream) {
        startStream(fd, strings);
    } else if (output == ConsoleOutput::FullScreen) {
        startFullScreen(fd, strings);
    }
}

void setConsoleOutput(ConsoleOutput output, int fd, ColourDepth colours) {
    setConsoleOutput(output, fd, ansiTerminalStrings(colours));
}

void finishConsoleOutput() {
    Console& console = liveConsole();
    if (console.output == ConsoleOutput::Stream) {
        finishStream();
    } else if (console.output == ConsoleOutput::FullScreen) {
        finishFullScreen();
    }
    console.output = ConsoleOutput::ModelOnly;
}

void setPromptDevice(int fd) { setStreamPromptDevice(fd); }

PromptOutput::PromptOutput() : moved_(streaming() && moveStreamToPromptDevice(true)) {}

PromptOutput::~PromptOutput() {
    if (moved_) {
        (void)moveStreamToPromptDevice(false);
    }
}

bool screenHidden() {
    return liveConsole().output == ConsoleOutput::FullScreen && fullScreenHidden();
}

bool screenIsSeen() { return !streaming() || streamReachesTerminal(); }

void releaseConsoleForCommand() {
    if (streaming()) {
        releaseStreamForCommand();
    } else if (liveConsole().output == ConsoleOutput::FullScreen) {
        releaseFullScreenForCommand();
    }
}

void clearScreen() {
    clearScreen(liveConsole().screen);
    if (streaming()) {
        streamClear();
    }
    modelChanged();
}

void setForeground(int colour) { setForeground(liveConsole().screen, colour); }

void writeText(std::string_view text) {
    if (startsOnNextRow(liveScreen(), text.size())) {
        newLine();
    }
    showGlyphs(text);
}

void showGlyphs(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    ScreenModel& screen = liveConsole().screen;
    const int startColumn = screen.cursorColumn;
    showGlyphs(screen, bytes);
    if (streaming()) {
        streamGlyphs(bytes, startColumn, screen.colour, screen.blink);
    }
    modelChanged();
}

void holdEcho() {
    if (streaming()) {
        holdStreamEcho();
    }
}

void releaseEcho() {
    if (streaming()) {
        releaseStreamEcho();
    }
}

void newLine() {
    if (!newLine(liveConsole().screen)) {
        return;
    }
    if (streaming()) {
        streamLineEnd();
    }
    modelChanged();
}

void eraseBack() {
    const int columnBefore = liveScreen().cursorColumn;
    if (!eraseBack(liveConsole().screen)) {
        return;
    }
    if (streaming()) {
        streamEraseBack(columnBefore);
    }
    modelChanged();
}

void presentScreen() {
    if (streaming()) {
        flushStream();
    } else if (liveConsole().output == ConsoleOutput::FullScreen) {
        presentFullScreen();
    }
}

void invalidateTerminal() {
    if (liveConsole().output == ConsoleOutput::FullScreen) {
        invalidateFullScreen();
    }
}

}  // namespace quolt
