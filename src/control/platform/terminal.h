// The terminal behind the console: its modes, and restoring it however the
// program ends.
#pragma once

namespace quolt {

// Chooses how the console reaches standard output and prepares the terminal:
// full screen for an interactive run on a terminal, a stream otherwise.
void startConsole(bool interactive);

// Draws the last frame, resets attributes and restores the terminal's modes.
// Safe to call more than once.
void stopConsole();

}  // namespace quolt
