// The console as a full-screen picture on a terminal, drawn from the model a
// few dozen times a second at most.
#pragma once

#include "terminal_capabilities.h"

namespace quolt {

// Starts drawing to the terminal fd with its strings; nothing is drawn until
// the model changes.
void startFullScreen(int fd, const TerminalStrings& strings);

// The model changed: a frame is drawn once the changes have waited ~30 ms.
void noteModelChanged();

// Draws a frame now when the model changed or the terminal was resized.
void presentFullScreen();

// True while the terminal is too small for the picture and shows the
// notice in its place.
bool fullScreenHidden();

// The terminal's picture is unknown: the next frame repaints it whole.
void invalidateFullScreen();

// Another program takes the terminal: the picture is brought up to date and
// attributes are reset.
void releaseFullScreenForCommand();

// Draws the last frame and leaves the cursor below the picture with the
// attributes reset and the cursor shown.
void finishFullScreen();

}  // namespace quolt
