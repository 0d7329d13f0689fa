#include "pass_runner.h"
#include "passes.h"

namespace quolt {

void runSinglePass(Direction direction, Entry entry) {
    const char* heading = direction == Direction::Scramble ? "1 - Scramble" : "2 - Unscramble";
    if (!beginJob(heading, entry)) {
        return;
    }
    transferFile(direction, false);
}

}  // namespace quolt
