// The file viewer: a choice screen, then the file as text through the
// command interpreter, or byte by byte, one page of PAGE_BYTES glyphs (23
// full rows) at a time.
#include "file_viewer.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "environment.h"
#include "error_policy.h"
#include "files.h"
#include "keyboard.h"
#include "line_input.h"
#include "program_state.h"
#include "screen.h"
#include "screen_lines.h"
#include "shell.h"

namespace quolt {
namespace {

constexpr int VIEWER_COLOUR = 10;  // the choice screen and the prompts
constexpr int PAGE_COLOUR = 7;     // the bytes of a page
constexpr int PROMPT_COLOUR = 11;  // the prompts under a page
constexpr int VIEWED_FILE = 1;     // the file number the byte view reads
constexpr std::string_view NAME_PROMPT = "Name of file to view: ";

// What the last byte view measured. It lives for the whole run and only a
// byte view changes it, so a view of a name that cannot be opened pages by
// the length of the view before it (0 in the first view of a run).
struct ByteViewMeasure {
    float viewLength = 0;           // the file's length, single precision
    float viewFullPages = 0;        // full pages before the final one; -1 for an empty file
    int16_t viewLastPageBytes = 0;  // bytes read for the final page, 1 to PAGE_BYTES
};
ByteViewMeasure byteView;

// Writes a prompt under a page in its own colour, leaving the page colour set.
void writePagePrompt(std::string_view prompt) {
    setForeground(PROMPT_COLOUR);
    writeText(prompt);
    setForeground(PAGE_COLOUR);
}

// Asks for the name of the file to view: the record keeps it as the program
// keeps names; the answer as typed is where the name meets the file system,
// so that a name the program's text cannot hold whole still finds its file.
std::string askViewedName() {
    ProgramState& state = programState;
    const PromptAnswer answer = promptAnswer(NAME_PROMPT, false, false);
    state.sourceName = answer.field;
    return answer.typed;
}

void viewAsText() {
    ProgramState& state = programState;
    clearScreen();
    writeHeadingWithDirectory("7 - View a file (text file)");
    const std::string typed = askViewedName();
    runStep([&] { runShell("type " + state.sourceName + "|more", typed); });
    (void)waitKey();
}

// Measures the open file (or keeps the last measure when it cannot be
// measured) and works out the pages.
void measurePages() {
    ByteViewMeasure& m = byteView;
    const float page = static_cast<float>(PAGE_BYTES);
    assignOrKeep(m.viewLength, [] { return static_cast<float>(fileLength(VIEWED_FILE)); });
    m.viewFullPages = std::floor(m.viewLength / page);
    m.viewLastPageBytes =
        static_cast<int16_t>(std::nearbyint(m.viewLength - m.viewFullPages * page));
    // A length that is a multiple of a page ends with a full final page.
    if (m.viewLastPageBytes == 0) {
        m.viewLastPageBytes = PAGE_BYTES;
        m.viewFullPages -= 1;
    }
}

void viewByteByByte() {
    ProgramState& state = programState;
    const ByteViewMeasure& m = byteView;
    clearScreen();
    writeHeadingWithDirectory("7 - View a file (byte by byte)");
    const std::string typed = askViewedName();
    Text pageBuffer = " ";
    setForeground(PAGE_COLOUR);
    runStep([&] {
        openBinary(VIEWED_FILE, typed.empty() ? spellingOf(state.sourceName) : Spelling{typed});
    });
    measurePages();
    // The first page goes on right under the prompts; the scroll moves them
    // away and leaves the page on rows 1 to 23, its prompt on row 24.
    for (float page = 1; page <= m.viewFullPages; page += 1) {
        assignOrKeep(pageBuffer, [] { return readBytes(VIEWED_FILE, PAGE_BYTES); });
        writeText(pageBuffer);
        writePagePrompt("Press any key for next page...");
        (void)waitKey();
        clearScreen();
    }
    clearScreen();
    assignOrKeep(pageBuffer, [&] { return readBytes(VIEWED_FILE, m.viewLastPageBytes); });
    writeText(pageBuffer);
    if (m.viewLastPageBytes != PAGE_BYTES) {
        newLine();
    }
    writePagePrompt("Press any key to continue...");
    (void)waitKey();
    state.sourceName.clear();
    closeAllFiles();
}

}  // namespace

void viewFile() {
    ProgramState& state = programState;
    clearScreen();
    setForeground(VIEWER_COLOUR);
    writeLines({"7 - View a file", "", "Choose:", "", "1 - Text file", "2 - Byte by byte"});
    // Only 1 and 2 leave this screen; once the input has ended neither can
    // come, and the run ends instead of waiting for ever.
    for (;;) {
        state.sourceName.clear();
        state.sourceName = waitKey();
        if (state.sourceName == "1") {
            viewAsText();
            return;
        }
        if (state.sourceName == "2") {
            viewByteByByte();
            return;
        }
        if (keyboardInputEnded()) {
            setForeground(PAGE_COLOUR);
            endProgram(1);
        }
    }
}

}  // namespace quolt
