// Change directory and list files: both ask for one line under a heading
// with the current directory.
#include "directory_commands.h"

#include <string_view>

#include "error_policy.h"
#include "files.h"
#include "keyboard.h"
#include "line_input.h"
#include "screen.h"
#include "screen_lines.h"
#include "shell.h"
#include "text.h"

namespace quolt {
namespace {

constexpr int DIRECTORY_COMMAND_COLOUR = 12;

// The heading and the prompt both commands start with; returns what the
// user typed.
Text askUnderHeading(std::string_view heading, std::string_view prompt) {
    clearScreen();
    setForeground(DIRECTORY_COMMAND_COLOUR);
    writeHeadingWithDirectory(heading);
    return promptLine(prompt, false, false);
}

}  // namespace

void changeDirectoryCommand() {
    Text directoryInput =
        askUnderHeading("5 - Change directory", "Input new directory (e.g. 'c:\\dos'):");
    if (directoryInput.empty()) {
        directoryInput = currentDirectory();
    }
    // Two independent steps: a first byte that names no drive leaves the
    // drive and still tries the directory; a missing directory leaves the
    // drive that was chosen.
    runStep([&] { changeDrive(directoryInput); });
    runStep([&] { changeDirectory(directoryInput); });
}

void listFilesCommand() {
    const Text directoryInput = askUnderHeading("6 - View files in current directory",
                                                "Input viewing specifications (e.g. '*.txt'):");
    runStep([&] { runShell("dir " + directoryInput + "/w |more"); });
    (void)waitKey();
}

}  // namespace quolt
