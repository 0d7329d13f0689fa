// The banner of the main menu: the program's name in block graphics with a
// shadow, drawn at compile time from a pixel map of each letter.
//
// Each letter is five pixels high; a pixel is one line high and two columns
// wide, drawn with the full block. Two blank pixels separate the letters.
// Every full block casts a light-shade shadow one line down and two columns
// right, only where no full block stands, so line 6 holds the shadow of
// line 5 alone. Each line ends at its last non-blank cell.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quolt {

constexpr std::size_t LETTER_HEIGHT = 5;                 // banner lines 1 to 5
constexpr std::size_t BANNER_LINES = LETTER_HEIGHT + 1;  // line 6: shadow only
constexpr std::size_t BANNER_COLUMNS = 80;               // the width of a screen row
constexpr std::size_t PIXEL_WIDTH = 2;                   // columns of one pixel
constexpr std::size_t LETTER_GAP = 2 * PIXEL_WIDTH;      // two blank pixels
constexpr std::size_t SHADOW_SHIFT = 2;                  // columns a shadow moves right
constexpr char FULL_BLOCK = static_cast<char>(219);
constexpr char LIGHT_SHADE = static_cast<char>(176);
constexpr char UNLIT = ' ';

// One letter: five rows of equal width, '#' a lit pixel, '.' an unlit one.
using LetterMap = std::array<std::string_view, LETTER_HEIGHT>;

// The drawn lines of a banner.
struct BannerPicture {
    std::array<std::array<char, BANNER_COLUMNS>, BANNER_LINES> cells{};  // every cell, blank-filled
    std::array<std::size_t, BANNER_LINES> lengths{};  // up to the last non-blank cell

    constexpr std::string_view line(std::size_t index) const {
        return {cells[index].data(), lengths[index]};
    }
};

// Draws letters side by side from column 1 (the picture must fit in a row).
template <std::size_t N>
constexpr BannerPicture drawBanner(const std::array<LetterMap, N>& letters) {
    BannerPicture picture{};
    for (auto& line : picture.cells) {
        line.fill(UNLIT);
    }
    std::size_t left = 0;
    for (const LetterMap& letter : letters) {
        for (std::size_t row = 0; row < LETTER_HEIGHT; ++row) {
            for (std::size_t pixel = 0; pixel < letter[row].size(); ++pixel) {
                if (letter[row][pixel] == '#') {
                    for (std::size_t half = 0; half < PIXEL_WIDTH; ++half) {
                        picture.cells[row][left + pixel * PIXEL_WIDTH + half] = FULL_BLOCK;
                    }
                }
            }
        }
        left += letter[0].size() * PIXEL_WIDTH + LETTER_GAP;
    }
    // Shadows go on after all blocks are drawn, so that a block always wins.
    for (std::size_t line = 1; line < BANNER_LINES; ++line) {
        for (std::size_t column = SHADOW_SHIFT; column < BANNER_COLUMNS; ++column) {
            char& cell = picture.cells[line][column];
            if (picture.cells[line - 1][column - SHADOW_SHIFT] == FULL_BLOCK &&
                cell != FULL_BLOCK) {
                cell = LIGHT_SHADE;
            }
        }
    }
    for (std::size_t line = 0; line < BANNER_LINES; ++line) {
        std::size_t length = BANNER_COLUMNS;
        while (length > 0 && picture.cells[line][length - 1] == UNLIT) {
            --length;
        }
        picture.lengths[line] = length;
    }
    return picture;
}

// The letters of QUOLT.
inline constexpr std::array<LetterMap, 5> BANNER_LETTERS = {{
    {".###.", "#...#", "#...#", "#..#.", ".##.#"},  // Q
    {"#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {".###.", "#...#", "#...#", "#...#", ".###."},  // O
    {"#....", "#....", "#....", "#....", "#####"},  // L
    {"#####", "..#..", "..#..", "..#..", "..#.."},  // T
}};

inline constexpr BannerPicture BANNER_PICTURE = drawBanner(BANNER_LETTERS);

// The six lines the menu writes, in code page 437.
inline constexpr std::array<std::string_view, BANNER_LINES> MENU_BANNER = {
    BANNER_PICTURE.line(0), BANNER_PICTURE.line(1), BANNER_PICTURE.line(2),
    BANNER_PICTURE.line(3), BANNER_PICTURE.line(4), BANNER_PICTURE.line(5),
};

// Writes the six lines, each followed by a line end.
void writeMenuBanner();

}  // namespace quolt
