// The console model: the PC text screen's rules for writing, wrapping and
// scrolling, and the hand-over of every change to the output in use.
#include "screen.h"

#include <algorithm>

#include "full_screen.h"
#include "operation_failure.h"
#include "stream_output.h"

namespace quolt {

ScreenModel screen;

namespace {

// Where the model is shown.
struct ConsoleSink {
    ConsoleOutput output = ConsoleOutput::ModelOnly;  // the output in use
};

ConsoleSink console;

constexpr int SCROLL_CELLS = SCREEN_COLUMNS * SCROLL_ROWS;

Cell& cellRef(int row, int column) {
    return screen.cells[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + column - 1)];
}

Cell blankCell() { return Cell{' ', screen.colour, screen.blink}; }

// Moves the scroll area (rows 1 to 24) up by count rows; the rows that come
// in at the bottom are blank in the current colour. Row 25 stays.
void scrollUp(long long count) {
    const auto rows = static_cast<int>(std::min<long long>(count, SCROLL_ROWS));
    const auto first = screen.cells.begin();
    const auto areaEnd = first + SCROLL_CELLS;
    const auto shift = rows * SCREEN_COLUMNS;
    std::copy(first + shift, areaEnd, first);
    std::fill(areaEnd - shift, areaEnd, blankCell());
}

// The model's part of a write: every byte becomes a cell in the current
// colour, a row ends after column 80, and the scroll area moves up when the
// cursor would leave row 24. Worked out in "virtual rows" (the rows the
// text would reach on an endless screen), so that a long write only touches
// the cells that stay visible and scrolls once, by the whole amount.
void putGlyphs(std::string_view bytes) {
    screen.newLinePending = false;
    const long long startRow = screen.cursorRow;
    const long long startOffset = screen.cursorColumn - 1;  // from the start of startRow
    const long long endOffset = startOffset + static_cast<long long>(bytes.size());
    const long long endRow = startRow + endOffset / SCREEN_COLUMNS;  // virtual row of the cursor
    const long long scrolled = std::max(0LL, endRow - SCROLL_ROWS);
    if (scrolled > 0) {
        scrollUp(scrolled);
    }
    // The first byte that is still on the screen afterwards.
    const long long firstOffset = std::max(startOffset, (scrolled + 1 - startRow) * SCREEN_COLUMNS);
    for (long long offset = firstOffset; offset < endOffset; ++offset) {
        const auto row = static_cast<int>(startRow + offset / SCREEN_COLUMNS - scrolled);
        const auto column = static_cast<int>(offset % SCREEN_COLUMNS + 1);
        const auto byte = bytes[static_cast<std::size_t>(offset - startOffset)];
        cellRef(row, column) = Cell{static_cast<unsigned char>(byte), screen.colour, screen.blink};
    }
    screen.cursorRow = static_cast<int>(endRow - scrolled);
    screen.cursorColumn = static_cast<int>(endOffset % SCREEN_COLUMNS + 1);
    // Filling row 24 to column 80 scrolled already; the newLine that
    // follows is served by that scroll.
    screen.newLinePending = screen.cursorColumn == 1 && endRow > SCROLL_ROWS;
}

void modelChanged() {
    if (console.output == ConsoleOutput::FullScreen) {
        noteModelChanged();
    }
}

bool streaming() { return console.output == ConsoleOutput::Stream; }

}  // namespace

void setConsoleOutput(ConsoleOutput output, int fd, const TerminalStrings& strings) {
    finishConsoleOutput();
    console.output = output;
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

bool screenHidden() { return console.output == ConsoleOutput::FullScreen && fullScreenHidden(); }

bool screenIsSeen() { return !streaming() || streamReachesTerminal(); }

void releaseConsoleForCommand() {
    if (streaming()) {
        releaseStreamForCommand();
    } else if (console.output == ConsoleOutput::FullScreen) {
        releaseFullScreenForCommand();
    }
}

void resetScreen() { screen = ScreenModel{}; }

const Cell& cellAt(int row, int column) { return cellRef(row, column); }

Text rowText(int row) {
    Text text;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        text += static_cast<char>(cellAt(row, column).glyph);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void clearScreen() {
    screen.cells.fill(blankCell());
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
    screen.newLinePending = false;
    if (streaming()) {
        streamClear();
    }
    modelChanged();
}

void setForeground(int colour) {
    if (colour < 0 || colour > 31) {
        throw OperationFailure{};
    }
    screen.colour = static_cast<uint8_t>(colour & 15);
    screen.blink = colour > 15;
}

void writeText(std::string_view text) {
    const auto length = static_cast<long long>(text.size());
    if (screen.cursorColumn + length - 1 > SCREEN_COLUMNS && length <= SCREEN_COLUMNS) {
        newLine();
    }
    showGlyphs(text);
}

void showGlyphs(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    const int startColumn = screen.cursorColumn;
    putGlyphs(bytes);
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
    if (screen.newLinePending) {
        screen.newLinePending = false;
        return;
    }
    screen.cursorColumn = 1;
    if (screen.cursorRow < SCROLL_ROWS) {
        ++screen.cursorRow;
    } else {
        scrollUp(1);
    }
    if (streaming()) {
        streamLineEnd();
    }
    modelChanged();
}

void eraseBack() {
    if (screen.cursorRow == 1 && screen.cursorColumn == 1) {
        return;
    }
    const int columnBefore = screen.cursorColumn;
    if (screen.cursorColumn > 1) {
        --screen.cursorColumn;
    } else {
        --screen.cursorRow;
        screen.cursorColumn = SCREEN_COLUMNS;
    }
    cellRef(screen.cursorRow, screen.cursorColumn) = blankCell();
    screen.newLinePending = false;
    if (streaming()) {
        streamEraseBack(columnBefore);
    }
    modelChanged();
}

void presentScreen() {
    if (streaming()) {
        flushStream();
    } else if (console.output == ConsoleOutput::FullScreen) {
        presentFullScreen();
    }
}

void invalidateTerminal() {
    if (console.output == ConsoleOutput::FullScreen) {
        invalidateFullScreen();
    }
}

}  // namespace quolt
