// The main menu.
#pragma once

namespace quolt {

// Draws the menu's screen, waits for one key and starts the operation it
// selects (every key that is not a digit 1 to 9 starts Exit).
void runMainMenu();

// The drawing alone: the banner, the version, the items and the current
// directory on rows 1 to 23, the cursor left at column 1 of row 24. Exposed
// so that tests can read the screen before a key is taken.
void drawMainMenu();

}  // namespace quolt
