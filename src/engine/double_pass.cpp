#include "engine/passes.h"

namespace quolt {

void runDoublePass(Direction, Entry) {}

}  // namespace quolt
