#include "job_setup.h"
#include "line_input.h"
#include "pass_runner.h"
#include "passes.h"
#include "program_state.h"
#include "screen.h"

namespace quolt {
namespace {

// The second password, asked for (hidden) when the command line gave none
// and always in an interactive run; an empty answer takes the fallback.
void askSecondPassword() {
    ProgramState& state = programState;
    if (!state.password2.empty()) {
        return;
    }
    newLine();
    state.password2 = promptLine("Your Second Password", true, true);
    if (state.password2.empty()) {
        state.password2 = fallbackPassword();
    }
}

}  // namespace

void runDoublePass(Direction direction, Entry entry) {
    const char* heading =
        direction == Direction::Scramble ? "3 - Double scramble" : "4 - Double unscramble";
    if (!beginJob(heading, entry)) {
        return;
    }
    askSecondPassword();
    transferFile(direction, true);
}

}  // namespace quolt
