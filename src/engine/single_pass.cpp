#include "engine/passes.h"

namespace quolt {

void runSinglePass(Direction, Entry) {}

}  // namespace quolt
