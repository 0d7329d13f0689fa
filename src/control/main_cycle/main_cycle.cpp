/*
 * A command's results outlive its pass in programState: the next pass acts on tempPending and
 * exitStatus before it clears the names and passwords.
 */
#include "main_cycle.h"

#include "environment.h"
#include "error_policy.h"
#include "job_setup.h"
#include "main_menu.h"
#include "old_command_line.h"
#include "program_state.h"
#include "screen.h"

namespace quolt {

void startUp() {
    startPlatform();
    resetProgramState();
}

void mainCyclePass() {
    ProgramState& state = programState;
    if (state.tempPending == 1) {
        replaceSourceWithTemp();
    }
    if (state.commandLineMode == 1) {
        runStep([] { setForeground(7); });
        endProgram(state.exitStatus);
    }
    state.sourceName.clear();
    state.destName.clear();
    state.sourceTyped.clear();
    state.destTyped.clear();
    state.sourceLookedUp.clear();
    state.sourceFound.clear();
    state.destLookedUp.clear();
    state.destFound.clear();
    state.password1.clear();
    state.password2.clear();
    const Text tail = commandTail();
    if (tail.empty()) {
        runMainMenu();
    } else {
        // parseCommandLine can return normally: a password problem sets exitStatus 1 and
        // tempPending 0, so the next pass skips the replacement and ends with 1.
        state.commandLineMode = 1;
        parseCommandLine(tail);
    }
}

void mainCycle() {
    for (;;) {
        mainCyclePass();
    }
}

}  // namespace quolt
