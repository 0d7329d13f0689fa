#include "job_setup.h"
#include "pass_runner.h"
#include "passes.h"
#include "program_state.h"
#include "screen.h"

namespace quolt {
namespace {

// The second password, asked for (hidden) when the command line gave none
// and always in an interactive run; an empty answer takes the fallback.
// False when no usable password was given.
bool askSecondPassword() {
    ProgramState& state = programState;
    if (!state.password2.empty()) {
        return true;
    }
    newLine();
    return askPassword(state.password2, "Your Second Password");
}

}  // namespace

void runDoublePass(Direction direction, Entry entry) {
    const char* heading =
        direction == Direction::Scramble ? "3 - Double scramble" : "4 - Double unscramble";
    if (!beginJob(heading, entry)) {
        return;
    }
    if (!askSecondPassword()) {
        return;
    }
    transferFile(direction, true);
}

}  // namespace quolt
