#include "job_setup.h"

#include <optional>

#include "environment.h"
#include "error_policy.h"
#include "file_replace.h"
#include "files.h"
#include "keyboard.h"
#include "line_input.h"
#include "program_state.h"
#include "screen.h"
#include "terminal.h"
#include "text.h"

namespace quolt {
namespace {

// A file name as the program stores it: upper-cased, blanks trimmed.
Text storedName(const Text& typed) { return trimLeft(trimRight(upperCase(typed))); }

void overwriteSource(ProgramState& state) {
    state.destName = TEMP_FILE_NAME;
    state.tempPending = 1;
}

// The interactive prompts for the two file names. False when the source
// does not exist (after the message and a key).
bool askFileNames(ProgramState& state) {
    state.tempPending = 0;
    newLine();
    writeText("Current dir: ");
    writeText(currentDirectory());
    newLine();
    newLine();
    state.sourceName = promptLine("Type file name: ", false, false);
    state.sourceName = storedName(state.sourceName);
    if (guardHolds([&] { return !fileExists(state.sourceName); })) {
        newLine();
        writeText("File does not exist");
        newLine();
        (void)waitKey();
        return false;
    }
    state.destName = promptLine("Type destination file name: ", false, false);
    if (trimLeft(state.destName).empty() || storedName(state.destName) == state.sourceName) {
        overwriteSource(state);
    }
    state.destName = storedName(state.destName);
    newLine();
    return true;
}

}  // namespace

Text fallbackPassword() {
    const std::optional<Text> setting = environmentValue(FALLBACK_PASSWORD_VARIABLE);
    return setting && !setting->empty() ? *setting : Text(FALLBACK_PASSWORD);
}

Text tempFileName() { return upperCase(TEMP_FILE_NAME); }

bool setUpJob() {
    ProgramState& state = programState;
    if (state.commandLineMode == 0 && !askFileNames(state)) {
        return false;
    }
    // Another name of the source as the destination: overwrite it safely
    // instead of cutting the source to length 0 before it is read.
    if (state.tempPending == 0 &&
        jumpTaken([&] { return sameFile(state.sourceName, state.destName); })) {
        overwriteSource(state);
    }
    // The temporary file always has the one stored spelling, whichever way
    // the overwrite was asked for.
    if (state.tempPending == 1) {
        state.destName = tempFileName();
    }
    if (state.password1.empty()) {
        state.password1 = promptLine("Your Password", true, true);
    }
    if (state.password1.empty()) {
        state.password1 = fallbackPassword();
    }
    return true;
}

void replaceSourceWithTemp() {
    ProgramState& state = programState;
    state.tempPending = 0;
    const bool replaced = stepCompleted([&] { replaceFileWith(state.sourceName, tempFileName()); });
    // The result has taken the source's place, or stays where it is.
    setInterruptCleanupPath("");
    if (!replaced && state.commandLineMode == 1) {
        reportError("The source could not be replaced and is unchanged");
        state.exitStatus = 1;
    }
}

}  // namespace quolt
