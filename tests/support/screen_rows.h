// Reading the screen model in tests: one row against the text and colour it
// should show.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "files.h"
#include "screen.h"
#include "support/console_support.h"

namespace quolt::test {

// Row `row` shows `text` from column 1, every glyph in `colour`, and blanks
// after it; when blankColour is 0..15 those blanks must be in that colour too.
inline ::testing::AssertionResult rowShows(int row, std::string_view text, int colour,
                                           int blankColour = -1) {
    std::ostringstream fault;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        const Cell& cell = cellAt(row, column);
        const auto index = static_cast<std::size_t>(column - 1);
        if (index < text.size()) {
            if (cell.glyph != static_cast<unsigned char>(text[index]) || cell.colour != colour) {
                fault << "column " << column << ": glyph " << int{cell.glyph} << " colour "
                      << int{cell.colour} << ", expected glyph "
                      << int{static_cast<unsigned char>(text[index])} << " colour " << colour;
                break;
            }
        } else if (cell.glyph != ' ' || (blankColour >= 0 && cell.colour != blankColour)) {
            fault << "column " << column << ": glyph " << int{cell.glyph} << " colour "
                  << int{cell.colour} << ", expected a blank";
            break;
        }
    }
    if (fault.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "row " << row << " reads \"" << rowText(row) << "\"; " << fault.str();
}

// Blank rows from..to (inclusive), in the colour the screen was cleared with
// when clearColour is 0..15.
inline ::testing::AssertionResult rowsBlank(int from, int to, int clearColour = -1) {
    for (int row = from; row <= to; ++row) {
        auto result = rowShows(row, "", 0, clearColour);
        if (!result) {
            return result;
        }
    }
    return ::testing::AssertionSuccess();
}

// The screen of a command that prompts under its heading: the heading, an
// empty row, "Current dir: " with the current directory, an empty row, the
// prompt with what was typed, and nothing else, all in colour, on a screen
// cleared in clearColour.
inline ::testing::AssertionResult promptScreenShows(std::string_view heading,
                                                    std::string_view promptWithAnswer, int colour,
                                                    int clearColour) {
    const std::string directory = "Current dir: " + currentDirectory();
    for (auto result : {rowShows(1, heading, colour, clearColour), rowsBlank(2, 2, clearColour),
                        rowShows(3, directory, colour, clearColour), rowsBlank(4, 4, clearColour),
                        rowShows(5, promptWithAnswer, colour, clearColour),
                        rowsBlank(6, SCREEN_ROWS, clearColour)}) {
        if (!result) {
            return result;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quolt::test
