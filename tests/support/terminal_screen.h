// What a terminal shows after a stream of bytes, for tests that compare two
// streams by the screen they leave rather than byte for byte.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quolt::test {

// The rows of a rows x columns terminal (each row's cells as UTF-8, trailing
// blanks removed) and, as the last element, the cursor as "row,column",
// after the bytes. A line end ("\n", which a terminal's output processing
// turns into carriage return and line feed) starts the next row, scrolling
// at the bottom; "\r" returns to column 1; backspace moves left; ESC [ n C
// moves right; ESC [ K erases to the row's end; every other escape sequence
// (colours, the cursor shown or hidden) changes no cell. A character after
// the last column wraps to the next row first, as xterm does.
inline std::vector<std::string> terminalScreen(std::string_view bytes, int rows = 25,
                                               int columns = 80) {
    std::vector<std::vector<std::string>> cells(
        static_cast<std::size_t>(rows),
        std::vector<std::string>(static_cast<std::size_t>(columns), " "));
    int row = 0;
    int column = 0;
    bool wrapPending = false;
    const auto lineFeed = [&] {
        if (row + 1 < rows) {
            ++row;
        } else {
            cells.erase(cells.begin());
            cells.emplace_back(static_cast<std::size_t>(columns), " ");
        }
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) {
                ++end;
            }
            const std::string parameter(bytes.substr(i + 2, end - i - 2));
            const char final = end < bytes.size() ? bytes[end] : '\0';
            if (final == 'C') {
                column =
                    std::min(columns - 1, column + (parameter.empty() ? 1 : std::stoi(parameter)));
                wrapPending = false;
            } else if (final == 'K') {
                for (int c = column; c < columns; ++c) {
                    cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = " ";
                }
            }
            i = end + 1;
            continue;
        }
        if (byte == '\n' || byte == '\r' || byte == '\b') {
            if (byte == '\n') {
                lineFeed();
            }
            if (byte == '\b') {
                column = std::max(0, column - 1);
            } else {
                column = 0;
            }
            wrapPending = false;
            ++i;
            continue;
        }
        std::size_t length = 1;
        if (byte >= 0xf0) {
            length = 4;
        } else if (byte >= 0xe0) {
            length = 3;
        } else if (byte >= 0xc0) {
            length = 2;
        }
        if (wrapPending) {
            lineFeed();
            column = 0;
            wrapPending = false;
        }
        cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
            std::string(bytes.substr(i, length));
        if (column + 1 < columns) {
            ++column;
        } else {
            wrapPending = true;
        }
        i += length;
    }
    std::vector<std::string> screen;
    for (const auto& cellRow : cells) {
        std::string text;
        std::size_t used = 0;
        for (std::size_t c = 0; c < cellRow.size(); ++c) {
            text += cellRow[c];
            if (cellRow[c] != " ") {
                used = text.size();
            }
        }
        screen.push_back(text.substr(0, used));
    }
    screen.push_back(std::to_string(row + 1) + "," + std::to_string(column + 1));
    return screen;
}

}  // namespace quolt::test
