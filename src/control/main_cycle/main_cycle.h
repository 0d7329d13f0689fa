// Start-up and the main cycle every command returns to.
#pragma once

namespace quolt {

// Initialises the console and file services and gives ProgramState its
// initial values.
void startUp();

// The top of the cycle, run again and again. Never returns normally: the
// program ends from within it (or from a command) by raising ProgramEnded.
[[noreturn]] void mainCycle();

// One pass through the top of the cycle, up to and including the command it
// starts. Exposed so that tests can run the cycle one command at a time.
void mainCyclePass();

}  // namespace quolt
