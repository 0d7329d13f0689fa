// The console as a stream: text appears as it is written, with a line end
// wherever the screen model wraps or breaks a row.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal_capabilities.h"

namespace quolt {

// Starts streaming to fd, a terminal sent the given strings. Colour escapes
// are sent only as their depth allows (none for None; 30 to 37 and bold for
// Eight); a terminal that addresses its cursor gets its screen cleared by
// clearScreen; output to /dev/null is not converted at all.
void startStream(int fd, const TerminalStrings& strings);

// The terminal prompts are shown on when the stream goes elsewhere; -1 for
// none. Kept until changed.
void setStreamPromptDevice(int fd);

// Sends what follows to the prompt device (toPrompt) or back to the stream's
// own descriptor. False when there is no prompt device, or nothing changed.
bool moveStreamToPromptDevice(bool toPrompt);

// True when the stream's descriptor is a terminal.
bool streamReachesTerminal();

// Glyphs written from startColumn (1 to 80) in the given colour, with a line
// end after each row filled to column 80.
void streamGlyphs(std::string_view bytes, int startColumn, uint8_t colour, bool blink);

// A pass's echo on a terminal: from here to releaseStreamEcho (or any other
// output), glyphs are held back and only what an 80x25 screen would still
// show of them at the end is sent, so that a long pass does not flood the
// terminal. Elsewhere (a pipe, a file) every glyph is sent as before.
void holdStreamEcho();
void releaseStreamEcho();

// A line end (newLine).
void streamLineEnd();

// The screen was cleared: a terminal is cleared too; elsewhere a line that
// has text is ended so that screens do not run together.
void streamClear();

// The cursor went back one cell from the given column and blanked it.
void streamEraseBack(int columnBefore);

// Sends what is buffered.
void flushStream();

// Another program takes the terminal: flushes and resets attributes; after
// it, attributes are sent afresh as needed.
void releaseStreamForCommand();

// Flushes, resets attributes if any were sent, and stops streaming.
void finishStream();

}  // namespace quolt
