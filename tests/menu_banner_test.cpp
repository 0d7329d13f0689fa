// The menu banner: the drawing rules, on a single T and on the banner itself.
#include "menu_banner.h"

#include <gtest/gtest.h>

#include <string>

namespace quolt {
namespace {

std::string run(std::size_t count, char glyph) { return std::string(count, glyph); }

constexpr LetterMap LETTER_T = {"#####", "..#..", "..#..", "..#..", "..#.."};

TEST(MenuBanner, TheLetterTIsDrawnAsItsWorkedExample) {
    constexpr BannerPicture t = drawBanner(std::array<LetterMap, 1>{LETTER_T});
    const std::string stem = run(4, ' ') + run(2, FULL_BLOCK) + run(2, LIGHT_SHADE);
    EXPECT_EQ(t.line(0), run(10, FULL_BLOCK));
    // The bar's shadow stops at the stem: the block wins.
    EXPECT_EQ(t.line(1),
              run(2, ' ') + run(2, LIGHT_SHADE) + run(2, FULL_BLOCK) + run(6, LIGHT_SHADE));
    EXPECT_EQ(t.line(2), stem);
    EXPECT_EQ(t.line(3), stem);
    EXPECT_EQ(t.line(4), stem);
    EXPECT_EQ(t.line(5), run(6, ' ') + run(2, LIGHT_SHADE));
}

TEST(MenuBanner, LettersStandFourColumnsApartAndTheShadowStaysInTheGap) {
    constexpr LetterMap bar = {"#", "#", "#", "#", "#"};
    constexpr BannerPicture two = drawBanner(std::array<LetterMap, 2>{bar, bar});
    for (std::size_t line = 1; line < LETTER_HEIGHT; ++line) {
        EXPECT_EQ(two.line(line), run(2, FULL_BLOCK) + run(2, LIGHT_SHADE) + run(2, ' ') +
                                      run(2, FULL_BLOCK) + run(2, LIGHT_SHADE))
            << "line " << line + 1;
    }
}

// Every cell of the real banner obeys the shadow rule: a light shade exactly
// where the cell one line up and two columns left is a block and no block
// stands; blocks only on lines 1 to 5, in whole pixels from column 1.
TEST(MenuBanner, EveryCellOfTheBannerFollowsTheRules) {
    auto at = [](std::size_t line, std::size_t column) {
        const std::string_view text = MENU_BANNER[line];
        return column < text.size() ? text[column] : ' ';
    };
    bool columnOneLit = false;  // the first letter starts in column 1
    for (std::size_t line = 0; line < LETTER_HEIGHT; ++line) {
        columnOneLit = columnOneLit || at(line, 0) == FULL_BLOCK;
    }
    EXPECT_TRUE(columnOneLit);
    for (std::size_t line = 0; line < BANNER_LINES; ++line) {
        const std::string_view text = MENU_BANNER[line];
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), ' ') << "trailing blank on line " << line + 1;
        EXPECT_LE(text.size(), BANNER_COLUMNS);
        for (std::size_t column = 0; column < text.size(); ++column) {
            const char cell = text[column];
            const bool shadowed = line > 0 && column >= 2 && at(line - 1, column - 2) == FULL_BLOCK;
            ASSERT_TRUE(cell == FULL_BLOCK || cell == LIGHT_SHADE || cell == ' ');
            if (cell == FULL_BLOCK) {
                EXPECT_LT(line, LETTER_HEIGHT) << "line 6 holds only shadow";
                // A pixel is two columns: blocks come in pairs from an odd column.
                EXPECT_EQ(at(line, column ^ 1), FULL_BLOCK) << line + 1 << "," << column + 1;
            } else {
                EXPECT_EQ(cell == LIGHT_SHADE, shadowed) << line + 1 << "," << column + 1;
            }
        }
    }
}

TEST(MenuBanner, LettersAreFivePixelsHighWithStrokesOnePixelWide) {
    for (const LetterMap& letter : BANNER_LETTERS) {
        for (std::size_t row = 0; row < LETTER_HEIGHT; ++row) {
            ASSERT_EQ(letter[row].size(), letter[0].size());
        }
        EXPECT_NE(letter[0].find('#'), std::string_view::npos);
        EXPECT_NE(letter[LETTER_HEIGHT - 1].find('#'), std::string_view::npos);
        // No two-by-two square of lit pixels anywhere.
        for (std::size_t row = 0; row + 1 < LETTER_HEIGHT; ++row) {
            for (std::size_t pixel = 0; pixel + 1 < letter[row].size(); ++pixel) {
                const bool square = letter[row][pixel] == '#' && letter[row][pixel + 1] == '#' &&
                                    letter[row + 1][pixel] == '#' &&
                                    letter[row + 1][pixel + 1] == '#';
                EXPECT_FALSE(square) << letter[0] << " row " << row + 1;
            }
        }
    }
}

}  // namespace
}  // namespace quolt
