// The live console: the one the run created last and still holds.
#include "console.h"

#include <cstdlib>

#include "signals.h"
#include "terminal.h"

namespace quolt {
namespace {

// The console the program writes on now; each one ends by putting back
// the one before it.
Console* live = nullptr;

}  // namespace

Console::Console() noexcept : previous_(live) { live = this; }

Console::~Console() {
    if (terminal.started || output != ConsoleOutput::ModelOnly) {
        try {
            stopConsole();
        } catch (...) {
            // The last frame could not be drawn; the terminal's modes are
            // put back all the same, by the handlers' own restore.
            putTerminalBack();
        }
    }
    live = previous_;
}

Console& liveConsole() {
    if (live == nullptr) {
        std::abort();  // a console is created before anything is shown
    }
    return *live;
}

bool consoleIsLive() { return live != nullptr; }

}  // namespace quolt
