// The console: an exact 80x25 text screen held as a model, and how it
// reaches the real terminal.
//
// The model is the truth: every write changes the cells, the cursor and the
// colour exactly as the PC text screen would, and tests read it. What the
// terminal shows is drawn from the model (full screen) or streamed as it is
// written (command line, or output that is not a terminal).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "colour_depth.h"
#include "text.h"

namespace quolt {

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCROLL_ROWS = 24;  // output never moves the cursor onto row 25

// One character cell: a code page 437 byte, a foreground colour 0 to 15 and
// the blink attribute; the background is always black.
struct Cell {
    unsigned char glyph = ' ';
    uint8_t colour = 7;
    bool blink = false;
    bool operator==(const Cell&) const = default;
};

struct ScreenModel {
    std::array<Cell, SCREEN_COLUMNS * SCREEN_ROWS> cells{};  // row-major, row 1 first
    int cursorRow = 1;                                       // 1 to 24
    int cursorColumn = 1;                                    // 1 to 80
    uint8_t colour = 7;                                      // foreground of later output
    bool blink = false;                                      // blink attribute of later output
    // Set when a write filled row 24 to column 80 and scrolled: the next
    // newLine is then already done.
    bool newLinePending = false;
};

// The model's own rules, on any model: the live console's (through the
// functions further down, which also show the change) or one a test builds
// and renders itself.

// The cell at a 1-based row and column.
const Cell& cellAt(const ScreenModel& model, int row, int column);

// Fills all 25 rows with blanks in the current colour; cursor to 1,1.
void clearScreen(ScreenModel& model);

// 0..15 set the foreground; 16..31 colour - 16 blinking. Fails above 31
// (and below 0).
void setForeground(ScreenModel& model, int colour);

// The bytes at the cursor, each a cell in the current colour: a row ends
// after column 80 and rows 1 to 24 scroll when the cursor would leave row 24.
void showGlyphs(ScreenModel& model, std::string_view bytes);

// The same with the line-fit rule: a string that does not fit on the rest
// of the row but is at most 80 bytes long starts on the next row.
void writeText(ScreenModel& model, std::string_view text);

// Cursor to column 1 of the next row, scrolling if needed. False when a
// write that filled row 24 had done it already (nothing changed).
bool newLine(ScreenModel& model);

// Moves the cursor back one cell (from column 1 to column 80 of the row
// above) and blanks that cell. False at row 1 column 1 (nothing changed).
bool eraseBack(ScreenModel& model);

// The live console's model (console.h), as the program has written it.
const ScreenModel& liveScreen();

// Where the model is shown.
enum class ConsoleOutput {
    ModelOnly,   // nothing leaves the process (tests)
    Stream,      // text as it is written, a line end where a row ends
    FullScreen,  // the 80x25 picture drawn on the terminal
};

struct TerminalStrings;

// Selects the output for the model: the descriptor to write to and the
// strings its terminal is sent (terminal_capabilities.h): with no colour
// depth no colour escape is sent, and a stream clears a terminal and moves
// its cursor only where the strings address the cursor.
void setConsoleOutput(ConsoleOutput output, int fd, const TerminalStrings& strings);
// The same for an ANSI terminal of the given colours (None: no colour
// escape is sent).
void setConsoleOutput(ConsoleOutput output, int fd, ColourDepth colours);

// The terminal the keys come from, where the stream goes elsewhere (a file,
// a pipe): prompts are shown there. -1 for none.
void setPromptDevice(int fd);

// While it lives, what is written (a prompt and the answer typed to it)
// goes to the prompt device when there is one; the model is kept as always.
class PromptOutput {
  public:
    PromptOutput();
    ~PromptOutput();
    PromptOutput(const PromptOutput&) = delete;
    PromptOutput& operator=(const PromptOutput&) = delete;

  private:
    bool moved_;
};

// True while the terminal cannot show the screen (too small: a notice
// stands in its place). Keys wait meanwhile.
bool screenHidden();

// False when the console's output goes to a file or a pipe, where nobody
// watches it; the model alone (tests) counts as watched.
bool screenIsSeen();

// Ends the output in use: the last frame or the rest of the stream, the
// attributes reset, the cursor below the program's output. The output is
// then ModelOnly.
void finishConsoleOutput();

// Another program is about to write on the terminal: brings it up to date
// with the model and resets its attributes.
void releaseConsoleForCommand();

// The functions below act on the live console's model and show each change
// on its output, each as its namesake above.

void clearScreen();
void setForeground(int colour);
void writeText(std::string_view text);
// Without the line-fit rule: prompts, echo.
void showGlyphs(std::string_view bytes);

// A pass's echo: between these two, glyphs shown on a terminal stream are
// sent only as far as the screen would still show them at the end (the
// model takes every glyph as always). Elsewhere nothing changes.
void holdEcho();
void releaseEcho();

void newLine();
// Line editing.
void eraseBack();

// Brings the terminal up to date with the model now (before a wait).
void presentScreen();

// The terminal's picture may have been changed behind the model's back (a
// command ran on it): the next frame repaints everything.
void invalidateTerminal();

}  // namespace quolt
