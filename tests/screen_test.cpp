// The screen model: the PC text screen's rules for writing, wrapping and
// scrolling, on a model of the test's own, read back from the cells.
#include "screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_policy.h"
#include "support/console_support.h"
#include "support/test_support.h"

namespace quolt {
namespace {

void moveCursorTo(ScreenModel& screen, int row, int column) {
    screen.cursorRow = row;
    screen.cursorColumn = column;
}

TEST(ScreenModelTest, WriteTextStartsANewRowOnlyForAShortStringThatDoesNotFit) {
    struct Case {
        int column;                 // where the cursor stands on row 5
        std::size_t length;         // bytes written
        bool fitRule;               // writeText (true) or showGlyphs (false)
        int firstRow, firstColumn;  // where the first byte lands
        int endRow, endColumn;      // the cursor afterwards
    };
    const Case cases[] = {
        {75, 6, true, 5, 75, 6, 1},     // exactly fills the row
        {75, 7, true, 6, 1, 6, 8},      // one too many: starts on the next row
        {1, 80, true, 5, 1, 6, 1},      // a whole row
        {2, 80, true, 6, 1, 7, 1},      // 80 bytes that do not fit the rest
        {10, 100, true, 5, 10, 6, 30},  // longer than a row: no break first
        {75, 7, false, 5, 75, 6, 2},    // showGlyphs has no fit rule
        {80, 0, true, 5, 80, 5, 80},    // nothing at all
    };
    for (const Case& c : cases) {
        ScreenModel screen;
        moveCursorTo(screen, 5, c.column);
        const std::string text(c.length, 'x');
        if (c.fitRule) {
            writeText(screen, text);
        } else {
            showGlyphs(screen, text);
        }
        SCOPED_TRACE("column " + std::to_string(c.column) + ", length " + std::to_string(c.length));
        if (c.length > 0) {
            EXPECT_EQ(cellAt(screen, c.firstRow, c.firstColumn).glyph, 'x');
            const int before = c.firstColumn == 1 ? SCREEN_COLUMNS : c.firstColumn - 1;
            const int beforeRow = c.firstColumn == 1 ? c.firstRow - 1 : c.firstRow;
            EXPECT_EQ(cellAt(screen, beforeRow, before).glyph, ' ');
        }
        EXPECT_EQ(screen.cursorRow, c.endRow);
        EXPECT_EQ(screen.cursorColumn, c.endColumn);
    }
}

TEST(ScreenModelTest, EveryByteIsAGlyphAndMovesOneColumn) {
    ScreenModel screen;
    const std::string controls = {'\r', '\a', '\b', '\t', '\n', '\0', '\x1b', '\x7f'};
    writeText(screen, "A" + controls + "B");
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(cellAt(screen, 1, static_cast<int>(i) + 2).glyph,
                  static_cast<unsigned char>(controls[i]));
    }
    EXPECT_EQ(cellAt(screen, 1, 10).glyph, 'B');
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorColumn, 11);
}

TEST(ScreenModelTest, AFullRowThenNewLineLeavesAnEmptyRowExceptOnRow24) {
    {
        ScreenModel screen;
        writeText(screen, std::string(80, 'a'));
        (void)newLine(screen);
        writeText(screen, "b");
        EXPECT_EQ(test::rowText(screen, 2), "");
        EXPECT_EQ(test::rowText(screen, 3), "b");
    }
    {
        ScreenModel screen;
        moveCursorTo(screen, 24, 1);
        writeText(screen, "first");
        (void)newLine(screen);
        writeText(screen, std::string(80, 'a'));  // fills row 24: scrolls at once
        EXPECT_EQ(test::rowText(screen, 22), "first");
        EXPECT_EQ(test::rowText(screen, 23), std::string(80, 'a'));
        EXPECT_EQ(screen.cursorRow, 24);
        EXPECT_EQ(screen.cursorColumn, 1);
        EXPECT_FALSE(newLine(screen));  // served by that scroll
        writeText(screen, "b");
        EXPECT_TRUE(newLine(screen));  // an ordinary one again
        EXPECT_EQ(test::rowText(screen, 21), "first");
        EXPECT_EQ(test::rowText(screen, 22), std::string(80, 'a'));
        EXPECT_EQ(test::rowText(screen, 23), "b");
        EXPECT_EQ(test::rowText(screen, 24), "");
    }
    {
        // A write after the row-24 fill uses up the scroll too.
        ScreenModel screen;
        moveCursorTo(screen, 24, 1);
        showGlyphs(screen, std::string(80, 'a'));
        showGlyphs(screen, "c");
        (void)newLine(screen);
        EXPECT_EQ(test::rowText(screen, 22), std::string(80, 'a'));
        EXPECT_EQ(test::rowText(screen, 23), "c");
    }
}

TEST(ScreenModelTest, ScrollMovesRows1To24AndNeverRow25) {
    ScreenModel screen;
    setForeground(screen, 12);
    clearScreen(screen);  // row 25 blank in colour 12
    setForeground(screen, 3);
    for (int line = 1; line <= 30; ++line) {
        const std::string text = std::to_string(line);
        writeText(screen, "L" + text);
        (void)newLine(screen);
    }
    EXPECT_EQ(test::rowText(screen, 1), "L8");
    EXPECT_EQ(test::rowText(screen, 23), "L30");
    EXPECT_EQ(test::rowText(screen, 24), "");
    EXPECT_EQ(cellAt(screen, 24, 1).colour, 3);   // blanked in the current colour
    EXPECT_EQ(cellAt(screen, 25, 1).colour, 12);  // untouched since the clear
    EXPECT_EQ(test::rowText(screen, 25), "");
    EXPECT_EQ(screen.cursorRow, 24);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(ScreenModelTest, ClearScreenFillsAll25RowsInTheCurrentColour) {
    ScreenModel screen;
    writeText(screen, "text");
    setForeground(screen, 22);
    clearScreen(screen);
    for (const auto& [row, column] : {std::pair{1, 1}, {24, 80}, {25, 80}}) {
        EXPECT_EQ(cellAt(screen, row, column), (Cell{' ', 6, true}));
    }
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(ScreenModelTest, SetForegroundTakesColoursAndBlinkAndRefusesTheRest) {
    struct Case {
        int value;
        bool fails;
        uint8_t colour;
        bool blink;
    };
    const Case cases[] = {{0, false, 0, false}, {7, false, 7, false},  {15, false, 15, false},
                          {16, false, 0, true}, {28, false, 12, true}, {31, false, 15, true},
                          {32, true, 5, false}, {-1, true, 5, false},  {255, true, 5, false}};
    for (const Case& c : cases) {
        ScreenModel screen;
        setForeground(screen, 5);
        SCOPED_TRACE(c.value);
        if (c.fails) {
            EXPECT_THROW(setForeground(screen, c.value), OperationFailure);
        } else {
            setForeground(screen, c.value);
        }
        EXPECT_EQ(screen.colour, c.colour);
        EXPECT_EQ(screen.blink, c.blink);
        writeText(screen, "x");
        EXPECT_EQ(cellAt(screen, 1, 1), (Cell{'x', c.colour, c.blink}));
    }
}

TEST(ScreenModelTest, EraseBackBlanksTheCellBehindTheCursor) {
    struct Case {
        int row, column;        // cursor before
        int endRow, endColumn;  // cursor after, the blanked cell
    };
    const Case cases[] = {{3, 5, 3, 4}, {3, 1, 2, 80}, {24, 80, 24, 79}};
    for (const Case& c : cases) {
        ScreenModel screen;
        screen.cells.fill(Cell{'#', 7, false});
        moveCursorTo(screen, c.row, c.column);
        (void)eraseBack(screen);
        EXPECT_EQ(screen.cursorRow, c.endRow);
        EXPECT_EQ(screen.cursorColumn, c.endColumn);
        EXPECT_EQ(cellAt(screen, c.endRow, c.endColumn).glyph, ' ');
        EXPECT_EQ(cellAt(screen, c.endRow, c.endColumn - 1).glyph, '#');
        EXPECT_EQ(cellAt(screen, c.row, c.column).glyph, '#');
    }
    ScreenModel screen;
    writeText(screen, "a");
    moveCursorTo(screen, 1, 1);
    EXPECT_FALSE(eraseBack(screen));  // nowhere to go
    EXPECT_EQ(test::rowText(screen, 1), "a");
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(ScreenModelTest, EraseBackAfterARow24FillTakesTheLastByteWritten) {
    ScreenModel screen;
    moveCursorTo(screen, 24, 1);
    showGlyphs(screen, std::string(79, 'a') + "z");
    (void)eraseBack(screen);
    EXPECT_EQ(test::rowText(screen, 23), std::string(79, 'a'));
    EXPECT_EQ(screen.cursorRow, 23);
    EXPECT_EQ(screen.cursorColumn, 80);
    (void)newLine(screen);  // the pending line end went with the erased byte
    EXPECT_EQ(screen.cursorRow, 24);
}

// The screen a write gives when each byte is placed and the screen
// scrolled one row at a time, as the PC did it.
ScreenModel writtenByteByByte(ScreenModel model, const std::string& bytes) {
    for (const char byte : bytes) {
        // Each byte cancels a pending line end; it is set again only if this same byte causes a
        // scroll. The final value thus depends on the last byte alone.
        model.newLinePending = false;
        // Cells are stored row by row from index 0: row 24, column 80 is 23 * 80 + 79 = 1919, and
        // row 25 starts at 1920.
        model.cells[static_cast<std::size_t>((model.cursorRow - 1) * 80 + model.cursorColumn - 1)] =
            Cell{static_cast<unsigned char>(byte), model.colour, model.blink};
        if (++model.cursorColumn > 80) {
            model.cursorColumn = 1;
            if (++model.cursorRow > 24) {
                // Rows 2 to 24 move up to 1 to 23. The ranges overlap, but a forward copy is right
                // here because the destination starts before the source. Row 25 lies outside both
                // ranges.
                std::copy(model.cells.begin() + 80, model.cells.begin() + 24 * 80,
                          model.cells.begin());
                std::fill(model.cells.begin() + 23 * 80, model.cells.begin() + 24 * 80,
                          Cell{' ', model.colour, model.blink});
                model.cursorRow = 24;
                model.newLinePending = true;
            }
        }
    }
    // The model came in by value, so the global screen is still as it was before the write.
    return model;
}

TEST(ScreenModelTest, LongWritesGiveTheSameScreenAsByteByByte) {
    struct Start {
        int row, column;
    };
    const Start starts[] = {{1, 1}, {10, 37}, {24, 1}, {24, 80}};
    const std::size_t lengths[] = {1, 79, 80, 81, 1839, 1840, 1919, 1920, 1921, 2001, 70001};
    for (const Start& start : starts) {
        for (const std::size_t length : lengths) {
            ScreenModel screen;
            for (int row = 1; row <= 25; ++row) {
                moveCursorTo(screen, row < 25 ? row : 24, 1);
                showGlyphs(screen, "old row " + std::to_string(row));
            }
            screen.cells[24 * 80] = Cell{'R', 4, false};  // row 25 keeps its content
            moveCursorTo(screen, start.row, start.column);
            setForeground(screen, 19);
            const std::string bytes = test::everyByte(length);
            const ScreenModel expected = writtenByteByByte(screen, bytes);
            showGlyphs(screen, bytes);
            SCOPED_TRACE("from " + std::to_string(start.row) + "," + std::to_string(start.column) +
                         ", " + std::to_string(length) + " bytes");
            EXPECT_TRUE(screen.cells == expected.cells);
            EXPECT_EQ(screen.cursorRow, expected.cursorRow);
            EXPECT_EQ(screen.cursorColumn, expected.cursorColumn);
            EXPECT_EQ(screen.newLinePending, expected.newLinePending);
        }
    }
}

TEST(ScreenModelTest, RowTextDropsOnlyTrailingSpaces) {
    ScreenModel screen;
    showGlyphs(screen, std::string(" a\0 ", 4));
    EXPECT_EQ(test::rowText(screen, 1), std::string(" a\0", 3));
}

}  // namespace
}  // namespace quolt
