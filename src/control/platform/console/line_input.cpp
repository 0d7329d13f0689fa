// Line input at a prompt: a line edited on the screen, its first field.
#include "line_input.h"

#include <optional>

#include "keyboard.h"
#include "screen.h"

namespace quolt {
namespace {

// The longest line the editor holds.
constexpr std::size_t LINE_LIMIT = 255;

const Text LEFT_KEY{'\0', static_cast<char>(SCAN_LEFT)};

// Removes the last byte of the line; a shown line loses its last cell too.
void removeLast(Text& line, bool hidden) {
    if (line.empty()) {
        return;
    }
    line.pop_back();
    if (!hidden) {
        eraseBack();
    }
}

}  // namespace

Text promptLine(std::string_view prompt, bool questionMark, bool hidden) {
    // The prompt and the answer are for the person at the keyboard, even
    // when standard output leads elsewhere.
    const PromptOutput toThePerson;
    showGlyphs(prompt);
    if (questionMark) {
        showGlyphs("? ");
    }
    // The terminal stays raw for the whole line, so that it never echoes a
    // key typed between two waits (a hidden password above all).
    std::optional<RawInputScope> raw;
    holdRawInput(raw);
    Text line;
    for (Text key = waitKey(); key != Text(1, KEY_ENTER); key = waitKey()) {
        if (key == Text(1, KEY_BACKSPACE) || key == LEFT_KEY) {
            removeLast(line, hidden);
        } else if (key == Text(1, KEY_ESCAPE)) {
            while (!line.empty()) {
                removeLast(line, hidden);
            }
        } else if (line.size() < LINE_LIMIT) {
            // A key without a character is a byte 0, shown as a blank.
            const bool withCharacter = key.size() == 1;
            line += withCharacter ? key[0] : '\0';
            if (!hidden) {
                showGlyphs(withCharacter ? std::string_view(key) : std::string_view(" "));
            }
        }
    }
    newLine();
    return firstField(line);
}

Text firstField(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) {
        return Text{};
    }
    line.remove_prefix(start);
    if (line.front() == '"') {
        line.remove_prefix(1);
        return Text(line.substr(0, line.find('"')));
    }
    return Text(line.substr(0, line.find(',')));
}

}  // namespace quolt
