// Any key sequence typed at a prompt edits a line safely: the answer is the
// first field of at most 255 bytes, and the cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console.h"
#include "line_input.h"
#include "screen.h"

namespace {

// Row `row` of the model: its glyphs with the trailing blanks removed.
quolt::Text rowOf(const quolt::ScreenModel& model, int row) {
    quolt::Text text;
    for (int column = 1; column <= quolt::SCREEN_COLUMNS; ++column) {
        text += static_cast<char>(quolt::cellAt(model, row, column).glyph);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quolt;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the prompt's options and where it starts.
    const bool hidden = (data[0] & 1) != 0;
    const bool questionMark = (data[0] & 2) != 0;
    // A fresh console each input, its keys the rest of the input as from a
    // pipe that then ends.
    Console console;
    ScreenModel& screen = console.screen;
    screen.cursorRow = 1 + (data[0] >> 2) % SCROLL_ROWS;
    console.keyboard.sourceChosen = true;
    console.keyboard.fd = -1;
    console.keyboard.pending.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    const Text answer = promptLine("Type file name: ", questionMark, hidden);
    if (answer.size() > 255) {
        std::abort();
    }
    if (screen.cursorRow < 1 || screen.cursorRow > SCROLL_ROWS || screen.cursorColumn < 1 ||
        screen.cursorColumn > SCREEN_COLUMNS) {
        std::abort();
    }
    // A hidden answer never reaches the screen: no row below the prompt's
    // text holds anything but blanks (rows scroll, so check the whole screen
    // for the prompt and nothing else on its row).
    if (hidden) {
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            const Text text = rowOf(screen, row);
            if (!text.empty() && text != "Type file name:" && text != "Type file name: ?") {
                std::abort();
            }
        }
    }
    return 0;
}
