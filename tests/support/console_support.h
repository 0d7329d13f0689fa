// The console in tests: each test's own console, its keys scripted or read
// from a descriptor, and its rows read back.
#pragma once

#include <string_view>

#include "screen.h"
#include "text.h"

namespace quolt::test {

// Makes the given bytes the live console's whole keyboard input, as if
// they came from a pipe; "" means the input has ended.
void scriptKeys(std::string_view bytes);

// Makes the live console's keys come from the given descriptor: decoded as a
// terminal in raw mode sends them (escape sequences, a lone Escape told by
// the timeout in milliseconds) when asTerminal, else byte by byte as from a
// pipe.
void readKeysFrom(int fd, bool asTerminal, int escapeTimeoutMilliseconds);

// The glyph bytes of one row of a model, with trailing blanks removed; of
// the live console's model when none is given.
Text rowText(const ScreenModel& model, int row);
Text rowText(int row);

// A cell of the live console's model.
const Cell& cellAt(int row, int column);

// The live console's model, for a test that places the cursor itself.
ScreenModel& liveModel();

}  // namespace quolt::test
