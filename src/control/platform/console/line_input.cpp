// Line input at a prompt: a line edited on the screen, its first field.
#include "line_input.h"

#include <optional>
#include <string>
#include <vector>

#include "keyboard.h"
#include "screen.h"

namespace quolt {
namespace {

// The longest line the editor holds.
constexpr std::size_t LINE_LIMIT = 255;

const Text LEFT_KEY{'\0', static_cast<char>(SCAN_LEFT)};

// The line being edited: the bytes the program keeps and each of them as
// it was typed.
struct EditedLine {
    Text bytes;
    std::vector<std::string> typed;  // one entry a byte
    bool overflowed = false;         // a character came while the line was full
};

// Removes the last byte of the line; a shown line loses its last cell too.
void removeLast(EditedLine& line, bool hidden) {
    if (line.bytes.empty()) {
        return;
    }
    line.bytes.pop_back();
    line.typed.pop_back();
    if (!hidden) {
        eraseBack();
    }
}

// True when the key just taken is the control key of that code itself.
bool isKey(const Text& key, char control) { return key == Text(1, control) && !lastKeyIsGlyph(); }

// Where the first field of a line lies, and whether something within the
// line ended it (a comma, or the closing double quote of a quoted field):
// when nothing did, keys dropped after the line's end would have been part
// of it.
struct FieldExtent {
    std::size_t start;
    std::size_t length;
    bool ended;
};

FieldExtent firstFieldExtent(std::string_view line) {
    constexpr auto NONE = std::string_view::npos;
    const std::size_t start = line.find_first_not_of(" \t\n");
    if (start == NONE) {
        return {line.size(), 0, false};
    }
    if (line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        return {start + 1, (close == NONE ? line.size() : close) - start - 1, close != NONE};
    }
    const std::size_t comma = line.find(',', start);
    return {start, (comma == NONE ? line.size() : comma) - start, comma != NONE};
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) {
        all += piece;
    }
    return all;
}

}  // namespace

Text promptLine(std::string_view prompt, bool questionMark, bool hidden) {
    return promptAnswer(prompt, questionMark, hidden).field;
}

PromptAnswer promptAnswer(std::string_view prompt, bool questionMark, bool hidden) {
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
    EditedLine line;
    Text key = waitKey();
    const bool ended = key == Text(1, KEY_ENTER) && lastKeyTyped().empty();
    // Only the keys themselves edit: a glyph typed (♪, ◘, ←) is the
    // character of its code.
    for (; !isKey(key, KEY_ENTER); key = waitKey()) {
        if (isKey(key, KEY_BACKSPACE) || key == LEFT_KEY) {
            removeLast(line, hidden);
        } else if (isKey(key, KEY_ESCAPE)) {
            while (!line.bytes.empty()) {
                removeLast(line, hidden);
            }
        } else if (line.bytes.size() < LINE_LIMIT) {
            // A key without a character is a byte 0, shown as a blank.
            const bool withCharacter = key.size() == 1;
            line.bytes += withCharacter ? key[0] : '\0';
            line.typed.push_back(withCharacter ? lastKeyTyped() : std::string(1, '\0'));
            if (!hidden) {
                showGlyphs(withCharacter ? std::string_view(key) : std::string_view(" "));
            }
        } else {
            line.overflowed = true;
        }
    }
    newLine();
    PromptAnswer answer;
    answer.field = firstField(line.bytes);
    answer.typed = firstField(joined(line.typed));
    answer.cut = line.overflowed && !firstFieldExtent(line.bytes).ended;
    answer.inputEnded = ended;
    return answer;
}

Text firstField(std::string_view line) {
    const FieldExtent field = firstFieldExtent(line);
    return Text(line.substr(field.start, field.length));
}

}  // namespace quolt
