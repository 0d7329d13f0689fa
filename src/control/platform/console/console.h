// The program's one live console: the screen model it writes on, where that
// model is shown, the terminal behind it and the keys it reads, as one
// object the run owns.
//
// main() creates the console for the whole run; the console's functions
// (screen.h, terminal.h) act on the live one. A test builds a console of its
// own, which is the live one while it lives, or a bare ScreenModel it writes
// on and renders itself. What the signal handlers restore is not kept here:
// the console notes it for them in their own registry (signals.h).
#pragma once

#include <termios.h>

#include "descriptor_io.h"
#include "full_screen_state.h"
#include "keyboard_state.h"
#include "progress_state.h"
#include "screen.h"
#include "stream_state.h"

namespace quolt {

// The terminal's modes as the run changed them, and the terminals it opened.
struct TerminalState {
    bool started = false;           // startConsole ran and stopConsole has not since
    bool rawForRun = false;         // full screen: standard input is raw for the whole run
    bool suspended = false;         // another program holds the terminal
    bool rawBeforeCommand = false;  // standard input was raw when that program started
    bool haveSavedMode = false;     // savedMode holds the mode from before raw mode
    bool rawActive = false;         // standard input is raw now
    termios savedMode{};            // standard input's own mode, put back on leaving raw mode
    OwnedDescriptor promptDevice;   // the terminal prompts are shown on, when not output
    OwnedDescriptor menuDevice;     // the terminal a menu session is drawn on, when not output
};

class Console {
  public:
    // The live console from here on (the one before it is live again when
    // this one ends).
    Console() noexcept;
    // Stops the console when it was started (stopConsole).
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    ScreenModel screen;                               // what the program has written
    ConsoleOutput output = ConsoleOutput::ModelOnly;  // where the model is shown
    FullScreenState fullScreen;                       // the picture on a terminal
    StreamOutputState stream;                         // or the text as it is written
    TerminalState terminal;                           // the terminal's modes
    KeyboardState keyboard;                           // where the keys come from
    ProgressState progress;                           // the progress line of a long pass

  private:
    Console* previous_;
};

// The live console. There is always one while the program runs: main()
// creates it before anything is shown.
Console& liveConsole();

// True while a console is live (not so in the exit hooks after main()).
bool consoleIsLive();

}  // namespace quolt
