// The scrambling operations: single pass (one password) and double pass.
#pragma once

namespace quolt {

enum class Direction { Scramble, Unscramble };
enum class Entry { Menu, CommandLine };

void runSinglePass(Direction direction, Entry entry);
void runDoublePass(Direction direction, Entry entry);

}  // namespace quolt
