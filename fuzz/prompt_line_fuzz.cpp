// Any key sequence typed at a prompt edits a line safely: the answer is the
// first field of at most 255 bytes, and the cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "keyboard.h"
#include "line_input.h"
#include "screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quolt;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the prompt's options and where it starts.
    const bool hidden = (data[0] & 1) != 0;
    const bool questionMark = (data[0] & 2) != 0;
    resetScreen();
    screen.cursorRow = 1 + (data[0] >> 2) % SCROLL_ROWS;
    const std::string_view keys(reinterpret_cast<const char*>(data + 1), size - 1);
    scriptKeys(keys);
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
            const Text text = rowText(row);
            if (!text.empty() && text != "Type file name:" && text != "Type file name: ?") {
                std::abort();
            }
        }
    }
    return 0;
}
