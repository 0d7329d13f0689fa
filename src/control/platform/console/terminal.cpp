// The terminal behind the console: raw mode, the hand-over to other
// programs, and putting everything back however the program ends.
//
// One restore path: stopConsole, reached from endProgram and, through an
// exit hook, from any other normal end. Signals that end the program run an
// async-signal-safe copy of it (remove the unfinished output file, write the
// restore bytes the console output keeps ready, put the saved mode back) and
// then end the program with the same signal, so the exit status shows it.
#include "terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "descriptor_io.h"
#include "output_cleanup.h"
#include "screen.h"

namespace quolt {
namespace {

// Signals that end the program after the terminal is restored.
constexpr std::array<int, 8> ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGSEGV,
                                               SIGBUS, SIGFPE,  SIGILL, SIGABRT};
// The first three of them are left alone when the program was started with
// them ignored (nohup, a background job).
constexpr std::size_t POLITE_SIGNALS = 3;

constexpr std::size_t RESTORE_CAPACITY = 64;
constexpr std::size_t SIGNAL_STACK_BYTES = 64 * 1024;

// Bytes a signal handler writes to the terminal.
struct RestoreBytes {
    int fd = -1;                                 // where to write them
    std::array<char, RESTORE_CAPACITY> bytes{};  // the bytes
    std::size_t length = 0;                      // how many of them
};

struct TerminalState {
    bool started = false;                 // startConsole ran and stopConsole has not since
    bool handlersInstalled = false;       // signal handlers and the exit hook are in place
    bool rawForRun = false;               // full screen: standard input is raw for the whole run
    bool suspended = false;               // another program holds the terminal
    bool rawBeforeCommand = false;        // standard input was raw when that program started
    bool haveSavedMode = false;           // savedMode holds the mode from before raw mode
    termios savedMode{};                  // standard input's own mode, put back on leaving raw mode
    termios rawMode{};                    // the raw mode last entered, taken up again after a stop
    volatile sig_atomic_t rawActive = 0;  // standard input is raw now
    struct sigaction interruptBeforeCommand {};  // SIGINT handling while Quolt had the terminal
    struct sigaction quitBeforeCommand {};       // SIGQUIT handling likewise
    // Two copies of the restore bytes: a new value is written into the one a
    // handler does not read, then made the one it reads.
    std::array<RestoreBytes, 2> restore{};
    volatile sig_atomic_t restoreActive = 0;  // which copy a handler reads
    volatile sig_atomic_t resized = 0;        // SIGWINCH came and was not taken yet
    volatile sig_atomic_t echoOffFd = -1;     // a terminal whose echo is off now
    termios echoSavedMode{};                  // that terminal's mode before
    // Handlers run here (stack overflow); aligned as a stack must be.
    alignas(64) std::array<char, SIGNAL_STACK_BYTES> signalStack{};
};

TerminalState terminal;

// Writes the bytes that put the terminal's picture back (async-signal-safe).
void writeRestoreBytes() {
    const RestoreBytes& restore =
        terminal.restore[static_cast<std::size_t>(terminal.restoreActive)];
    if (restore.fd >= 0 && restore.length > 0) {
        (void)writeAllTo(restore.fd, restore.bytes.data(), restore.length);
    }
}

void onEndingSignal(int signalNumber) {
    removeRegisteredOutputs();
    writeRestoreBytes();
    if (terminal.rawActive != 0) {
        (void)tcsetattr(0, TCSANOW, &terminal.savedMode);
    }
    if (terminal.echoOffFd >= 0) {
        (void)tcsetattr(terminal.echoOffFd, TCSANOW, &terminal.echoSavedMode);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    (void)sigaction(signalNumber, &standard, nullptr);
    // Delivered with the default action once this handler returns.
    (void)raise(signalNumber);
}

void onResize(int) { terminal.resized = 1; }

// Ctrl-Z: the terminal is given back as the shell expects it and the
// program stops right here; once it is continued (or at once, where no shell
// can continue it and the system discards the stop), raw mode comes back and
// the whole screen is redrawn, through the resize flag that a key wait wakes
// up for.
void onStop(int signalNumber) {
    const int savedErrno = errno;
    const bool wasRaw = terminal.rawActive != 0;
    if (wasRaw) {
        writeRestoreBytes();
        (void)tcsetattr(0, TCSANOW, &terminal.savedMode);
    }
    struct sigaction standard {};
    struct sigaction ours {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    (void)sigaction(signalNumber, &standard, &ours);
    sigset_t stopOnly;
    sigemptyset(&stopOnly);
    sigaddset(&stopOnly, signalNumber);
    (void)sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
    (void)raise(signalNumber);  // the program stops here until continued
    (void)sigprocmask(SIG_BLOCK, &stopOnly, nullptr);
    (void)sigaction(signalNumber, &ours, nullptr);
    if (wasRaw) {
        (void)tcsetattr(0, TCSANOW, &terminal.rawMode);
    }
    terminal.resized = 1;
    errno = savedErrno;
}

// Writes to a reader that has gone fail with EPIPE instead of ending the
// program in the middle of a pass; the console then drops its output. A
// caught signal (unlike an ignored one) is back to its default in a program
// started from here.
void onBrokenPipe(int) {}

void installHandlers() {
    stack_t stack{};
    stack.ss_sp = terminal.signalStack.data();
    stack.ss_size = terminal.signalStack.size();
    (void)sigaltstack(&stack, nullptr);

    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    sigfillset(&ending.sa_mask);
    ending.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
        struct sigaction before {};
        (void)sigaction(ENDING_SIGNALS[i], nullptr, &before);
        if (i < POLITE_SIGNALS && before.sa_handler == SIG_IGN) {
            continue;
        }
        (void)sigaction(ENDING_SIGNALS[i], &ending, nullptr);
    }
    struct sigaction other {};
    sigemptyset(&other.sa_mask);
    other.sa_handler = onResize;  // no SA_RESTART: a key wait wakes up to redraw
    (void)sigaction(SIGWINCH, &other, nullptr);
    other.sa_handler = onBrokenPipe;
    other.sa_flags = SA_RESTART;
    (void)sigaction(SIGPIPE, &other, nullptr);
    // Ctrl-Z, unless the program was started with it ignored.
    struct sigaction before {};
    (void)sigaction(SIGTSTP, nullptr, &before);
    if (before.sa_handler != SIG_IGN) {
        struct sigaction stop {};
        stop.sa_handler = onStop;
        sigfillset(&stop.sa_mask);
        (void)sigaction(SIGTSTP, &stop, nullptr);
    }
    (void)std::atexit([] { stopConsole(); });
    terminal.handlersInstalled = true;
}

// Puts standard input into raw mode: bytes one at a time, no echo, no line
// editing, no flow control; Ctrl-C still raises SIGINT and output is still
// post-processed. False when it was raw already or is no terminal.
bool enterRawMode() {
    if (terminal.rawActive != 0 || terminal.suspended || isatty(0) != 1) {
        return false;
    }
    if (!terminal.haveSavedMode) {
        if (tcgetattr(0, &terminal.savedMode) != 0) {
            return false;
        }
        terminal.haveSavedMode = true;
    }
    termios raw = terminal.savedMode;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // The mode is marked raw first, so that a signal arriving meanwhile
    // restores the saved one in any case.
    terminal.rawMode = raw;
    terminal.rawActive = 1;
    if (tcsetattr(0, TCSANOW, &raw) != 0) {
        terminal.rawActive = 0;
        return false;
    }
    return true;
}

void leaveRawMode() {
    if (terminal.rawActive != 0) {
        (void)tcsetattr(0, TCSANOW, &terminal.savedMode);
        terminal.rawActive = 0;
    }
}

bool colourAllowed() {
    const char* noColour = std::getenv("NO_COLOR");
    return noColour == nullptr || *noColour == '\0';
}

}  // namespace

void startConsole(bool interactive) {
    if (terminal.started) {
        return;
    }
    terminal.started = true;
    if (!terminal.handlersInstalled) {
        installHandlers();
    }
    const bool outputIsTerminal = isatty(1) == 1;
    if (interactive && outputIsTerminal) {
        terminal.rawForRun = true;
        (void)enterRawMode();
        setConsoleOutput(ConsoleOutput::FullScreen, 1, false);
    } else {
        setConsoleOutput(ConsoleOutput::Stream, 1, outputIsTerminal && colourAllowed());
    }
}

void stopConsole() {
    finishConsoleOutput();
    leaveRawMode();
    terminal.rawForRun = false;
    terminal.started = false;
}

bool standardInputIsTerminal() { return isatty(0) == 1; }

bool standardOutputIsTerminal() { return isatty(1) == 1; }

RawInputScope::RawInputScope() : entered_(enterRawMode()) {}

RawInputScope::~RawInputScope() {
    if (entered_) {
        leaveRawMode();
    }
}

EchoOffScope::EchoOffScope(int fd) : fd_(fd) {
    if (tcgetattr(fd, &saved_) != 0) {
        return;
    }
    termios hidden = saved_;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    terminal.echoSavedMode = saved_;
    terminal.echoOffFd = fd;
    changed_ = tcsetattr(fd, TCSANOW, &hidden) == 0;
    if (!changed_) {
        terminal.echoOffFd = -1;
    }
}

EchoOffScope::~EchoOffScope() {
    if (changed_) {
        (void)tcsetattr(fd_, TCSANOW, &saved_);
        terminal.echoOffFd = -1;
    }
}

void suspendConsoleForCommand() {
    if (terminal.suspended) {
        return;
    }
    releaseConsoleForCommand();
    terminal.rawBeforeCommand = terminal.rawActive != 0;
    leaveRawMode();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)sigaction(SIGINT, &ignore, &terminal.interruptBeforeCommand);
    (void)sigaction(SIGQUIT, &ignore, &terminal.quitBeforeCommand);
    terminal.suspended = true;
}

void resumeConsoleAfterCommand() {
    if (!terminal.suspended) {
        return;
    }
    (void)sigaction(SIGINT, &terminal.interruptBeforeCommand, nullptr);
    (void)sigaction(SIGQUIT, &terminal.quitBeforeCommand, nullptr);
    terminal.suspended = false;
    if (terminal.rawBeforeCommand || terminal.rawForRun) {
        (void)enterRawMode();
    }
    invalidateTerminal();
}

InterruptsDeferred::InterruptsDeferred() : previous_{} {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    (void)sigprocmask(SIG_BLOCK, &held, &previous_);
}

InterruptsDeferred::~InterruptsDeferred() { (void)sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void setTerminalRestoreBytes(int fd, std::string_view bytes) {
    const sig_atomic_t next = 1 - terminal.restoreActive;
    RestoreBytes& target = terminal.restore[static_cast<std::size_t>(next)];
    target.fd = fd;
    target.length = bytes.size() <= RESTORE_CAPACITY ? bytes.size() : 0;
    std::memcpy(target.bytes.data(), bytes.data(), target.length);
    terminal.restoreActive = next;
}

bool takeTerminalResize() {
    if (terminal.resized == 0) {
        return false;
    }
    terminal.resized = 0;
    return true;
}

bool terminalResizePending() { return terminal.resized != 0; }

}  // namespace quolt
