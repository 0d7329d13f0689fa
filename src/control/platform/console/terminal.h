// The terminal behind the console: its modes, the choice of the console's
// output, and restoring it however the program ends.
#pragma once

#include <termios.h>

#include <string_view>

#include "terminal_capabilities.h"

namespace quolt {

// Installs the signal handlers and chooses how the console reaches standard
// output: full screen for an interactive run on a terminal that can address
// its cursor, a stream otherwise (a pipe, a file, TERM unset or dumb). Where
// standard output leads away from the terminal the keys come from, prompts
// are shown on that terminal.
void startConsole(bool interactive);

// Draws the last frame, resets attributes, leaves the cursor below the
// program's output and restores the terminal's modes. Safe to call more than
// once.
void stopConsole();

// True when standard input is a terminal.
bool standardInputIsTerminal();

// The strings the terminal named by TERM is sent, as terminfo gives them,
// without colour when NO_COLOR is set and not empty.
TerminalStrings consoleTerminalStrings();
// True when standard output is a terminal.
bool standardOutputIsTerminal();

// Holds the terminal's input in raw mode while it lives (key waits and the
// hidden password prompt of a command-line run). Does nothing when input is
// no terminal or already raw.
class RawInputScope {
  public:
    RawInputScope();
    ~RawInputScope();
    RawInputScope(const RawInputScope&) = delete;
    RawInputScope& operator=(const RawInputScope&) = delete;

  private:
    bool entered_;
};

// The raw mode made from a terminal's own mode: bytes one at a time, no
// echo, no line editing, no flow control; Ctrl-C still interrupts and Ctrl-Z
// still suspends, every other byte (Ctrl-\ above all) is a key; output is
// still post-processed.
termios rawModeFrom(const termios& normal);

// Turns the echo of a terminal (open as fd) off while it lives, line editing
// kept: the hidden password prompts of the Linux command line, and a
// password descriptor that is a terminal. A signal that ends the program
// meanwhile turns it back on; a stop turns it on until the run is continued
// in the foreground, which shows the prompt ("" for none) again.
class EchoOffScope {
  public:
    explicit EchoOffScope(int fd, std::string_view prompt = {});
    ~EchoOffScope();
    EchoOffScope(const EchoOffScope&) = delete;
    EchoOffScope& operator=(const EchoOffScope&) = delete;

  private:
    bool changed_ = false;
};

// The terminal a menu session is drawn on when standard output leads
// elsewhere (quolt >log): what the session's commands write goes there too.
// -1 when the session is on standard output.
int sessionTerminal();

// Hands the terminal to another program: normal mode, and Ctrl-C and Ctrl-\ (quit)
// belong to it until the terminal is taken back.
void suspendConsoleForCommand();
// Takes the terminal back: raw mode again where the run uses it; the next
// frame repaints the whole screen.
void resumeConsoleAfterCommand();

}  // namespace quolt
