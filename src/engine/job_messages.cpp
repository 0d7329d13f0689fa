#include "job_messages.h"

#include <cerrno>

#include "environment.h"
#include "keyboard.h"
#include "program_state.h"
#include "screen.h"

namespace quolt {
namespace {

// One line on the screen, on a line of its own.
void showLine(const char* text) {
    if (liveScreen().cursorColumn != 1) {
        newLine();
    }
    writeText(text);
    newLine();
}

}  // namespace

const char* writeFailure(int error) {
    // The system's own words, as strerror gives them.
    switch (error) {
        case ENOSPC: return "Write failed: No space left on device";
        case EFBIG: return "Write failed: File too large";
        case EDQUOT: return "Write failed: Disk quota exceeded";
        case EIO: return "Write failed: Input/output error";
        case EPIPE: return "Write failed: Broken pipe";
        case EROFS: return "Write failed: Read-only file system";
        case ENXIO: return "Write failed: No such device or address";
        case EPERM: return "Write failed: Operation not permitted";
        case EACCES: return "Write failed: Permission denied";
        case EBADF: return "Write failed: Bad file descriptor";
        case EINVAL: return "Write failed: Invalid argument";
        default: return "Write failed: the output refused the bytes";
    }
}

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
