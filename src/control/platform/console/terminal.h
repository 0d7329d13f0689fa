// The terminal behind the console: its modes, and restoring it however the
// program ends.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>

namespace quolt {

// Chooses how the console reaches standard output and prepares the terminal:
// full screen for an interactive run on a terminal, a stream otherwise.
// Installs the handlers that restore the terminal on SIGINT, SIGTERM, SIGHUP
// and fatal signals.
void startConsole(bool interactive);

// Draws the last frame, resets attributes, leaves the cursor below the
// program's output and restores the terminal's modes. Safe to call more than
// once.
void stopConsole();

// True when standard input is a terminal.
bool standardInputIsTerminal();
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

// Turns the echo of a terminal (open as fd) off while it lives, line editing
// kept: the hidden password prompts of the Linux command line. A signal that
// ends the program meanwhile turns it back on.
class EchoOffScope {
  public:
    explicit EchoOffScope(int fd);
    ~EchoOffScope();
    EchoOffScope(const EchoOffScope&) = delete;
    EchoOffScope& operator=(const EchoOffScope&) = delete;

  private:
    int fd_;
    bool changed_ = false;
    termios saved_{};
};

// Hands the terminal to another program: normal mode, SIGINT and SIGQUIT
// ignored by Quolt until it is taken back.
void suspendConsoleForCommand();
// Takes the terminal back: raw mode again where the run uses it; the next
// frame repaints the whole screen.
void resumeConsoleAfterCommand();

// Holds back SIGINT, SIGTERM and SIGHUP while it lives: a signal that comes
// meanwhile is delivered when it ends. Used to create an output file and
// register it for removal as one step, so that no interrupt falls between.
class InterruptsDeferred {
  public:
    InterruptsDeferred();
    ~InterruptsDeferred();
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

  private:
    sigset_t previous_;
};

// The bytes a signal that ends the program writes to fd to leave the
// terminal usable (attributes reset, cursor shown, below the picture); "" for
// none. Kept up to date by the console output.
void setTerminalRestoreBytes(int fd, std::string_view bytes);

// True once after the terminal was resized (SIGWINCH); clears the notice.
bool takeTerminalResize();
// True when a resize has not been taken yet.
bool terminalResizePending();

}  // namespace quolt
