#include "job_messages.h"

#include "environment.h"
#include "keyboard.h"
#include "program_state.h"
#include "screen.h"

namespace quolt {
namespace {

// One line on the screen, on a line of its own.
void showLine(const char* text) {
    if (screen.cursorColumn != 1) {
        newLine();
    }
    writeText(text);
    newLine();
}

}  // namespace

void tellJobFailure(const char* reason) {
    ProgramState& state = programState;
    if (state.commandLineMode == 1) {
        reportError(reason);
        state.exitStatus = 1;
        return;
    }
    showLine(reason);
}

void tellJobFailureBeforeKey(const char* reason) {
    tellJobFailure(reason);
    if (programState.commandLineMode == 0) {
        writeText(PRESS_ANY_KEY);
    }
}

void tellJobFailureAndWait(const char* reason) {
    tellJobFailureBeforeKey(reason);
    if (programState.commandLineMode == 0) {
        (void)waitKey();
    }
}

void tellCommandLineNotice(const char* notice) {
    if (programState.commandLineMode == 1) {
        reportError(notice);
    }
}

void tellJobNotice(const char* notice) {
    if (programState.commandLineMode == 1) {
        reportError(notice);
        return;
    }
    showLine(notice);
    presentScreen();  // the wait that follows shows no frame of its own
}

}  // namespace quolt
