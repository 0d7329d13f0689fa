// The scrambling operations: single pass (one password) and double pass.
#pragma once

#include "transform.h"

namespace quolt {

// Direction (Scramble, Unscramble) comes with the transform.
enum class Entry { Menu, CommandLine };

void runSinglePass(Direction direction, Entry entry);
void runDoublePass(Direction direction, Entry entry);

}  // namespace quolt
