// The full-screen picture on an ANSI terminal.
//
// Escape sequences sent (ESC = \x1b):
//   ESC[?25l          hide the cursor while a frame is drawn
//   ESC[?25h          show it again at the end of the frame
//   ESC[0m ESC[H ESC[2J
//                     reset attributes, cursor home, erase the display: the
//                     start of a full repaint and of the size notice
//   ESC[row;colH      cursor addressing (1-based) before a changed cell that
//                     does not follow the one drawn before it, and to put
//                     the cursor at the model's cursor at the end of a frame
//   ESC[0;40;FGm      all attributes at once, when they are unknown or the
//   ESC[0;5;40;FGm    blink changes: black background, blink (SGR 5),
//                     foreground FG
//   ESC[FGm           the foreground alone, when only the colour changes
// with FG from the PC palette: 0 black 30, 1 blue 34, 2 green 32, 3 cyan 36,
// 4 red 31, 5 magenta 35, 6 brown 33, 7 light grey 37, 8 dark grey 90,
// 9 light blue 94, 10 light green 92, 11 light cyan 96, 12 light red 91,
// 13 light magenta 95, 14 yellow 93, 15 white 97.
// A terminal of eight colours gets 30 to 37 only, the bright eight as their
// dark partners in bold: ESC[0;1;40;FGm (ESC[0;5;1;40;FGm blinking), the full
// form whenever bold changes. A terminal without colour gets ESC[0m and
// ESC[0;5m when the blink changes, and nothing when a colour does.
// Every cell is drawn as its code page 437 glyph in the locale's character
// set, or its nearest ASCII where the set lacks it (byte 0 as a blank).
// Leaving the full screen sends ESC[0m, CR LF when the cursor stands past
// column 1 (so the shell's prompt comes below the picture), then ESC[?25h;
// a signal sends CAN (\x18, which cancels a sequence cut off in the middle)
// before the same bytes.
#include "frame_render.h"

#include <array>

#include "system_text.h"

namespace quolt {
namespace {

constexpr std::array<int, 16> ANSI_FOREGROUND = {30, 34, 32, 36, 31, 35, 33, 37,
                                                 90, 94, 92, 96, 91, 95, 93, 97};

std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + (column - 1));
}

void appendNumber(std::string& out, int value) {
    char digits[12];
    out.append(digits, formatDecimal(value, digits));
}

void appendCursorTo(std::string& out, int row, int column) {
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, column);
    out += 'H';
}

// Sets the terminal's attributes for a cell, sending only what differs.
void appendPen(std::string& out, TerminalPicture& shown, const Cell& cell, ColourDepth depth) {
    if (shown.penColour == cell.colour && shown.penBlink == cell.blink) {
        return;
    }
    const bool known = shown.penColour >= 0 && shown.penBlink == cell.blink;
    if (depth == ColourDepth::None) {
        if (!known) {
            out += cell.blink ? "\x1b[0;5m" : "\x1b[0m";
        }
    } else {
        const bool bold = brightByBold(cell.colour, depth);
        if (known && bold == brightByBold(shown.penColour, depth)) {
            out += "\x1b[";
        } else {
            out += cell.blink ? "\x1b[0;5;" : "\x1b[0;";
            out += bold ? "1;40;" : "40;";
        }
        appendNumber(out, ansiForeground(cell.colour, depth));
        out += 'm';
    }
    shown.penColour = cell.colour;
    shown.penBlink = cell.blink;
}

bool rowsMatch(const TerminalPicture& shown, const ScreenModel& model, int visibleRows) {
    const auto end = cellIndex(visibleRows, SCREEN_COLUMNS) + 1;
    for (std::size_t i = 0; i < end; ++i) {
        if (!(shown.cells[i] == model.cells[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

ColourDepth colourDepthOf(int colours, bool colourRefused) {
    if (colourRefused || colours < 8) {
        return ColourDepth::None;
    }
    return colours < 16 ? ColourDepth::Eight : ColourDepth::Sixteen;
}

int ansiForeground(int colour, ColourDepth depth) {
    const int code = ANSI_FOREGROUND[static_cast<std::size_t>(colour & 15)];
    return depth == ColourDepth::Sixteen || code < 90 ? code : code - 60;
}

bool brightByBold(int colour, ColourDepth depth) {
    return depth == ColourDepth::Eight && (colour & 8) != 0;
}

std::size_t formatDecimal(int value, char* buffer) {
    char reversed[11];
    std::size_t n = 0;
    unsigned rest = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        reversed[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    for (std::size_t i = 0; i < n; ++i) {
        buffer[i] = reversed[n - 1 - i];
    }
    return n;
}

void renderFrame(TerminalPicture& shown, const ScreenModel& model, int visibleRows,
                 std::string& out, ColourDepth depth) {
    const bool repaint = !shown.valid;
    if (!repaint && shown.cursorRow == model.cursorRow &&
        shown.cursorColumn == model.cursorColumn && rowsMatch(shown, model, visibleRows)) {
        return;
    }
    out += "\x1b[?25l";
    if (repaint) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        shown.penColour = -1;
    }
    // Where the terminal's cursor stands while drawing; 0 after column 80,
    // where terminals differ in how they hold a pending wrap.
    int atRow = repaint ? 1 : 0;
    int atColumn = repaint ? 1 : 0;
    for (int row = 1; row <= visibleRows; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const std::size_t i = cellIndex(row, column);
            const Cell& cell = model.cells[i];
            if (!repaint && shown.cells[i] == cell) {
                continue;
            }
            if (atRow != row || atColumn != column) {
                appendCursorTo(out, row, column);
            }
            appendPen(out, shown, cell, depth);
            out += systemGlyph(cell.glyph);
            shown.cells[i] = cell;
            atRow = column < SCREEN_COLUMNS ? row : 0;
            atColumn = column < SCREEN_COLUMNS ? column + 1 : 0;
        }
    }
    appendCursorTo(out, model.cursorRow, model.cursorColumn);
    out += "\x1b[?25h";
    shown.valid = true;
    shown.cursorRow = model.cursorRow;
    shown.cursorColumn = model.cursorColumn;
}

std::string renderSizeNotice(int columns, int rows) {
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    out += "Quolt needs a terminal of at least 80x24; this one is ";
    appendNumber(out, columns);
    out += 'x';
    appendNumber(out, rows);
    out += '.';
    return out;
}

}  // namespace quolt
