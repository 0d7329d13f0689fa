// Placeholder console: prints what is written.
#include "control/platform/screen.h"

#include <cstdio>

#include "control/error_policy.h"

namespace quolt {

ScreenModel screen;

void setConsoleOutput(ConsoleOutput, int, bool) {}
void resetScreen() { screen = ScreenModel{}; }
// Rows and columns count from 1: row 1, column 1 is index 0, and row 2, column 1 is index
// SCREEN_COLUMNS. The range is not checked here.
const Cell& cellAt(int row, int column) {
    return screen.cells[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + column - 1)];
}
Text rowText(int) { return {}; }
void clearScreen() {}
void setForeground(int colour) {
    if (colour < 0 || colour > 31) {
        throw OperationFailure{};
    }
}
void writeText(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void showGlyphs(std::string_view bytes) { writeText(bytes); }
void newLine() { std::fputc('\n', stdout); }
void eraseBack() {}
// Standard output may be buffered, so promptLine needs this flush to show a prompt without a line
// end before it waits.
void presentScreen() { std::fflush(stdout); }
void invalidateTerminal() {}

}  // namespace quolt
