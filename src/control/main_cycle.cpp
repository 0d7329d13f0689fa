/*
 * Each pass first settles what the previous command left in programState, then starts one from the
 * menu or the command tail.
 */
#include "control/main_cycle.h"

#include "control/command_line.h"
#include "control/error_policy.h"
#include "control/platform/environment.h"
#include "control/platform/screen.h"
#include "control/program_state.h"
#include "engine/job_setup.h"
#include "ui/main_menu.h"

namespace quolt {

void startUp() {
    startPlatform();
    resetProgramState();
}

void mainCyclePass() {
    ProgramState& state = programState;
    armErrorPolicy();
    // Comes before the exit below, which would otherwise leave the pending replacement undone.
    if (state.tempPending == 1) {
        replaceSourceWithTemp();
    }
    if (state.commandLineMode == 1) {
        runStep([] { setForeground(7); });
        endProgram(state.exitStatus);
    }
    state.sourceName.clear();
    state.destName.clear();
    state.password1.clear();
    state.password2.clear();
    const Text tail = commandTail();
    if (tail.empty()) {
        runMainMenu();
    } else {
        // Set before parsing, so that the next pass ends instead of parsing the same tail again.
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
