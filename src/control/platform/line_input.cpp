// Placeholder line input.
#include "control/platform/line_input.h"

#include "control/platform/keyboard.h"
#include "control/platform/screen.h"

namespace quolt {

Text promptLine(std::string_view prompt, bool questionMark, bool) {
    showGlyphs(prompt);
    if (questionMark) {
        showGlyphs("? ");
    }
    presentScreen();
    Text line;
    // The key that ends the line is not added to it. waitKey gives KEY_ENTER at the end of input
    // too, so the loop ends there as well.
    for (Text key = waitKey(); key[0] != KEY_ENTER; key = waitKey()) {
        line += key;
    }
    newLine();
    return firstField(line);
}

Text firstField(std::string_view line) { return Text(line); }

}  // namespace quolt
