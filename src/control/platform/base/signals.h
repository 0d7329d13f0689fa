// Every signal disposition of the program, and what its handlers do.
//
// Signals whose default would end the process restore the terminal, remove
// the outputs that are not complete yet (output_cleanup.h) and end the program with the same
// signal (status 128 + n to a shell). A resize (SIGWINCH) and a continue
// (SIGCONT) mark the screen for a full redraw and wake the key wait through
// a pipe, so that no wake-up is lost between a check and the wait. Ctrl-Z
// (SIGTSTP) gives the terminal back in its normal mode for the stop. A write
// to a reader that has gone (SIGPIPE) or beyond the file-size limit
// (SIGXFSZ) fails instead of ending the program. A signal that was ignored
// when the program started stays ignored (nohup, background jobs).
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace quolt {

// Installs every handler. Done once; later calls change nothing.
void installSignalHandlers();

// --- What an ending signal (and a stop) puts back on the terminal.

// The bytes written to fd to leave the terminal usable (attributes reset,
// cursor shown, below the picture); "" for none. Kept up to date by the
// console output.
void setTerminalRestoreBytes(int fd, std::string_view bytes);

// The bytes that erase the progress line standing on the terminal now
// (fd), written before those above; "" when no line stands.
void setProgressEraseBytes(int fd, std::string_view bytes);

// The terminal's own mode and the raw mode the run uses on standard input;
// normal is put back when a signal ends or stops the run while raw is set,
// raw is taken up again after a stop.
void noteTerminalModes(const termios& normal, const termios& raw);
// Whether standard input is in the raw mode now.
void noteRawModeActive(bool active);
// Puts standard input back in the terminal's own mode when it is raw, with
// the very step an ending signal or a stop takes, and notes it is raw no
// more: the normal ends restore the terminal as the handlers do.
void leaveRawInputMode();

// A terminal (open as fd) whose echo is off now, with its mode before and
// with the echo off: an ending signal puts the first back, a stop too until
// the run is continued in the foreground of that terminal, when the prompt
// asked there is shown again ("" for none).
void noteEchoOff(int fd, const termios& normal, const termios& hidden, std::string_view prompt);
// Its echo is back on.
void noteEchoBack();
// Puts its echo back on, with the step an ending signal or a stop takes,
// and forgets it.
void putEchoBack();

// What an ending signal does to the terminal, for a normal end: the
// progress line that stands erased, the restore bytes written, standard
// input's mode and the echo put back.
void putTerminalBack();

// Ends the program as signal n's default action would, after doing what
// every ending signal does: the incomplete outputs removed, the terminal
// put back. A run whose result's reader has gone ends so (SIGPIPE), as cat
// does.
[[noreturn]] void endBySignal(int n);

// True when the program was started with signal n ignored.
bool ignoredAtStart(int n);

// --- Outputs that are not complete yet: registered in output_cleanup.h,
// removed by every ending signal.

// Holds back every ending signal (but the faults of the program itself)
// while it lives: one that comes meanwhile is delivered when it ends. Used to
// create an output file and register it for removal as one step, so that no
// signal falls between. One made while another lives (on the main thread,
// the only one that makes them) changes nothing: the outermost one holds
// them back until it ends.
class InterruptsDeferred {
  public:
    InterruptsDeferred();
    ~InterruptsDeferred();
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

  private:
    sigset_t previous_;
};

// --- Helper threads.

// Blocks every signal but the program's own faults in the calling thread
// while it lives, so that a thread started meanwhile starts with them all
// blocked: every handler then runs on the main thread, whose terminal and
// outputs it puts in order.
class SignalsBlockedForNewThread {
  public:
    SignalsBlockedForNewThread();
    ~SignalsBlockedForNewThread();
    SignalsBlockedForNewThread(const SignalsBlockedForNewThread&) = delete;
    SignalsBlockedForNewThread& operator=(const SignalsBlockedForNewThread&) = delete;

  private:
    sigset_t previous_;
};

// --- Another program on the terminal.

// Another program owns the terminal: Ctrl-C and Ctrl-\ are its own, and the
// program ignores SIGINT and SIGQUIT (as system(3) does), and SIGPIPE, until
// takeTerminalSignalsBack.
void handTerminalSignalsToCommand();
void takeTerminalSignalsBack();

// In a child after fork, before exec: every signal as the program found it
// at start (its default, or ignored), and the signal mask it started with.
// Safe between fork and exec.
void restoreStartSignalsInChild();

// --- The key wait.

// True once after the screen must be drawn again whole (a resize, or the run
// was continued after a stop); clears the notice.
bool takeTerminalResize();
// True when such a notice has not been taken yet.
bool terminalResizePending();
// True once after the terminal was resized, for the progress line, which
// reads its width again; apart from the notice above.
bool takeTerminalWidthChange();

// A descriptor that becomes readable when a handler has something for the
// key wait (a resize, a continue); -1 before the handlers are installed.
int signalWakeDescriptor();
// Empties it, once the key wait has woken up.
void drainSignalWakeDescriptor();

}  // namespace quolt
