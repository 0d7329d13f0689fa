// The full-screen picture, drawn with the terminal's own strings.
//
// What a frame sends, in terminfo's names:
//   civis ... cnorm   the cursor hidden while a frame is drawn, shown at its end
//   sgr0 clear        attributes off, cursor home, display erased: the start
//                     of a full repaint and of the size notice (cup to the
//                     top left where the terminal has no clear)
//   cup               before a changed cell that does not follow the one
//                     drawn before it, and to put the cursor at the model's
//                     cursor at the end of a frame
//   sgr0 blink bold setab setaf
//                     all attributes at once, when they are unknown or the
//                     blink (or, with eight colours, bold) changes: black
//                     background, blink, the foreground; the foreground
//                     alone when only the colour changes
// Where those are ANSI's own sequences (xterm, the Linux console, screen,
// tmux), the attributes go joined as one: ESC[0;40;FGm, ESC[0;5;40;FGm, and
// with eight colours ESC[0;1;40;FGm and ESC[0;5;1;40;FGm; ESC[FGm for the
// colour alone; ESC[0m for sgr0. FG from the PC palette: 0 black 30, 1 blue
// 34, 2 green 32, 3 cyan 36, 4 red 31, 5 magenta 35, 6 brown 33, 7 light
// grey 37, 8 dark grey 90, 9 light blue 94, 10 light green 92, 11 light cyan
// 96, 12 light red 91, 13 light magenta 95, 14 yellow 93, 15 white 97; a
// terminal of eight colours gets 30 to 37 only, the bright eight as their
// dark partners in bold. A terminal without colour gets the reset and blink
// when the blink changes, and nothing when a colour does.
// Every cell is drawn as its code page 437 glyph in the locale's character
// set, or its nearest ASCII where the set lacks it (byte 0 as a blank).
// Leaving the full screen sends the reset, CR LF when the cursor stands past
// column 1 (so the shell's prompt comes below the picture), then cnorm; a
// signal sends CAN (\x18, which cancels a sequence cut off in the middle)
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

// The attributes of a cell as one ANSI sequence; known: only the colour
// needs sending.
void appendJoinedPen(std::string& out, const Cell& cell, ColourDepth depth, bool known) {
    if (depth == ColourDepth::None) {
        if (!known) {
            out += cell.blink ? "\x1b[0;5m" : "\x1b[0m";
        }
        return;
    }
    if (known) {
        out += "\x1b[";
    } else {
        out += cell.blink ? "\x1b[0;5;" : "\x1b[0;";
        out += brightByBold(cell.colour, depth) ? "1;40;" : "40;";
    }
    appendNumber(out, ansiForeground(cell.colour, depth));
    out += 'm';
}

// The same with the terminal's strings one after another.
void appendSeparatePen(std::string& out, const TerminalStrings& strings, const Cell& cell,
                       bool known) {
    if (!known) {
        out += strings.resetAttributes;
        if (cell.blink) {
            out += strings.blink;
        }
    }
    if (strings.depth == ColourDepth::None) {
        return;
    }
    if (!known) {
        if (brightByBold(cell.colour, strings.depth)) {
            out += strings.bold;
        }
        out += colourString(strings, strings.background, 0);
    }
    out += colourString(strings, strings.foreground, cell.colour);
}

// Sets the terminal's attributes for a cell, sending only what differs.
void appendPen(std::string& out, TerminalPicture& shown, const Cell& cell,
               const TerminalStrings& strings) {
    if (shown.penColour == cell.colour && shown.penBlink == cell.blink) {
        return;
    }
    const ColourDepth depth = strings.depth;
    const bool known = shown.penColour >= 0 && shown.penBlink == cell.blink &&
                       (depth == ColourDepth::None ||
                        brightByBold(cell.colour, depth) == brightByBold(shown.penColour, depth));
    if (strings.joinedAttributes) {
        appendJoinedPen(out, cell, depth, known);
    } else {
        appendSeparatePen(out, strings, cell, known);
    }
    shown.penColour = cell.colour;
    shown.penBlink = cell.blink;
}

// Attributes off, cursor home, display erased.
std::string startOfRepaint(const TerminalStrings& strings) {
    return attributeReset(strings) +
           (strings.clearScreen.empty() ? cursorAt(strings, 1, 1) : strings.clearScreen);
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

std::string attributeReset(const TerminalStrings& strings) {
    return strings.joinedAttributes ? "\x1b[0m" : strings.resetAttributes;
}

std::string cursorAt(const TerminalStrings& strings, int row, int column) {
    return expandTerminalString(strings.cursorAddress, row - 1, column - 1);
}

void renderFrame(TerminalPicture& shown, const ScreenModel& model, int visibleRows,
                 std::string& out, const TerminalStrings& strings) {
    const bool repaint = !shown.valid;
    if (!repaint && shown.cursorRow == model.cursorRow &&
        shown.cursorColumn == model.cursorColumn && rowsMatch(shown, model, visibleRows)) {
        return;
    }
    out += strings.hideCursor;
    if (repaint) {
        out += startOfRepaint(strings);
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
                out += cursorAt(strings, row, column);
            }
            appendPen(out, shown, cell, strings);
            out += systemGlyph(cell.glyph);
            shown.cells[i] = cell;
            atRow = column < SCREEN_COLUMNS ? row : 0;
            atColumn = column < SCREEN_COLUMNS ? column + 1 : 0;
        }
    }
    out += cursorAt(strings, model.cursorRow, model.cursorColumn);
    out += strings.showCursor;
    shown.valid = true;
    shown.cursorRow = model.cursorRow;
    shown.cursorColumn = model.cursorColumn;
}

std::string renderSizeNotice(int columns, int rows, const TerminalStrings& strings) {
    std::string out = startOfRepaint(strings);
    out += "Quolt needs a terminal of at least 80x24; this one is ";
    appendNumber(out, columns);
    out += 'x';
    appendNumber(out, rows);
    out += '.';
    return out;
}

}  // namespace quolt
