// The signal dispositions and their handlers. Everything a handler reads is
// kept here, ready, in plain arrays and sig_atomic_t flags: the handlers
// call only async-signal-safe functions.
#include "signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "descriptor_io.h"
#include "output_cleanup.h"

namespace quolt {
namespace {

constexpr std::size_t RESTORE_CAPACITY = 128;
constexpr std::size_t SIGNAL_STACK_BYTES = 64 * 1024;

// Bytes a handler writes to the terminal.
struct RestoreBytes {
    int fd = -1;                                 // where to write them
    std::array<char, RESTORE_CAPACITY> bytes{};  // the bytes
    std::size_t length = 0;                      // how many of them
};

// Two copies of such bytes: a new value is written into the one a handler
// does not read, then made the one it reads.
struct HandlerBytes {
    std::array<RestoreBytes, 2> copies{};
    volatile sig_atomic_t active = 0;  // which copy a handler reads

    void set(int fd, std::string_view bytes) {
        const sig_atomic_t next = 1 - active;
        RestoreBytes& target = copies[static_cast<std::size_t>(next)];
        target.fd = fd;
        target.length = bytes.size() <= RESTORE_CAPACITY ? bytes.size() : 0;
        if (target.length > 0) {  // an empty view may have no data at all
            std::memcpy(target.bytes.data(), bytes.data(), target.length);
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        active = next;
    }
    void write() const {
        const RestoreBytes& restore = copies[static_cast<std::size_t>(active)];
        if (restore.fd >= 0 && restore.length > 0) {
            (void)writeAllTo(restore.fd, restore.bytes.data(), restore.length);
        }
    }
};

struct SignalState {
    bool installed = false;                  // the handlers are in place
    sigset_t ignoredAtStart{};               // signals the program was started with ignored
    sigset_t maskAtStart{};                  // the signal mask it was started with
    HandlerBytes restore;                    // what leaves the terminal usable
    HandlerBytes progressErase;              // what erases the progress line standing now
    HandlerBytes promptAgain;                // the hidden prompt, shown again after a continue
    termios normalMode{};                    // the terminal's own mode
    termios rawMode{};                       // the raw mode of the run
    volatile sig_atomic_t haveModes = 0;     // the two modes above are known
    volatile sig_atomic_t rawActive = 0;     // standard input is raw now
    volatile sig_atomic_t echoOffFd = -1;    // a terminal whose echo is off now
    termios echoNormalMode{};                // its mode before
    termios echoHiddenMode{};                // its mode with the echo off
    volatile sig_atomic_t resized = 0;       // a full redraw is due and not taken yet
    volatile sig_atomic_t widthChanged = 0;  // resized since the progress line last asked
    int wakeRead = -1;                       // the self-pipe of the key wait
    int wakeWrite = -1;
    bool handedOver = false;  // another program has Ctrl-C and Ctrl-\ now
    int deferrals = 0;        // InterruptsDeferred living now (on the main thread)
    // SIGINT, SIGQUIT and SIGPIPE as they were handled before the hand-over.
    std::array<struct sigaction, 3> beforeCommand{};
    // Handlers run here (a stack overflow); aligned as a stack must be.
    alignas(64) std::array<char, SIGNAL_STACK_BYTES> signalStack{};
};

SignalState signals;

// Ignored while another program has the terminal: Ctrl-C and Ctrl-\ are
// its own, and a pager that quits early ends no write of ours with SIGPIPE.
constexpr std::array<int, 3> HANDED_OVER = {SIGINT, SIGQUIT, SIGPIPE};

// True for a signal whose default ends the process, but those the program
// cannot catch or handles otherwise (a write that fails instead).
bool endsTheProcess(int n) {
    // clang-format off
    switch (n) {
        case SIGKILL: case SIGSTOP:                              // cannot be caught
        case SIGTSTP: case SIGTTIN: case SIGTTOU:                // stop
        case SIGCONT: case SIGCHLD: case SIGURG: case SIGWINCH:  // continue, or nothing
        case SIGPIPE: case SIGXFSZ:                              // a write fails instead
            return false;
        default:
            return true;
    }
    // clang-format on
}

// The program's own faults: delivered at once, never held back.
bool isFault(int n) {
    // clang-format off
    switch (n) {
        case SIGSEGV: case SIGBUS: case SIGFPE: case SIGILL: case SIGTRAP: case SIGSYS:
        case SIGABRT:
            return true;
        default:
            return false;
    }
    // clang-format on
}

int lastSignal() { return SIGRTMAX; }

void writeRestoreBytes() {
    signals.progressErase.write();
    signals.restore.write();
}

// True when the program's group owns the terminal open as fd.
bool inForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void wakeKeyWait() {
    if (signals.wakeWrite >= 0) {
        const char byte = 1;
        if (write(signals.wakeWrite, &byte, 1) < 0) {
            // The pipe is full: a wake-up is waiting already.
        }
    }
}

void setDisposition(int n, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    (void)sigaction(n, &action, nullptr);
}

// The two modes every end and every stop puts back, by handlers and by the
// normal ends alike (leaveRawInputMode, putEchoBack): standard input's own
// mode where the run made it raw, and the echo of a hidden prompt's terminal.
void restoreInputMode() {
    if (signals.rawActive != 0 && signals.haveModes != 0) {
        (void)tcsetattr(0, TCSANOW, &signals.normalMode);
    }
}

void restoreEcho() {
    const int fd = signals.echoOffFd;
    if (fd >= 0) {
        (void)tcsetattr(fd, TCSANOW, &signals.echoNormalMode);
    }
}

void onEndingSignal(int n) {
    removeRegisteredOutputs();
    writeRestoreBytes();
    restoreInputMode();
    restoreEcho();
    setDisposition(n, SIG_DFL);
    // Delivered with the default action once this handler returns.
    (void)raise(n);
}

}  // namespace

bool ignoredAtStart(int n) {
    return signals.installed && sigismember(&signals.ignoredAtStart, n) == 1;
}

void endBySignal(int n) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, n);
    (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
    onEndingSignal(n);
    _exit(128 + n);  // not reached: the signal ends the program
}

namespace {

// The terminal is the run's again after a stop: raw mode where the run uses
// it (only in the foreground: a job continued in the background must leave
// the shell's terminal alone), and the whole screen redrawn.
void takeTerminalBackAfterStop() {
    if (signals.rawActive != 0 && signals.haveModes != 0 && inForeground(0)) {
        (void)tcsetattr(0, TCSANOW, &signals.rawMode);
    }
    // The hidden prompt's own terminal, which need not be standard input.
    if (signals.echoOffFd >= 0 && inForeground(signals.echoOffFd)) {
        (void)tcsetattr(signals.echoOffFd, TCSANOW, &signals.echoHiddenMode);
    }
    signals.resized = 1;
    wakeKeyWait();
}

// Ctrl-Z: the terminal is given back as the shell expects it and the
// program stops right here; once it is continued (or at once, where no shell
// can continue it and the system discards the stop) the terminal is taken
// back.
void onStop(int n) {
    const int savedErrno = errno;
    if (signals.rawActive != 0 && signals.haveModes != 0) {
        writeRestoreBytes();
    }
    restoreInputMode();
    restoreEcho();
    struct sigaction standard {};
    struct sigaction ours {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    (void)sigaction(n, &standard, &ours);
    sigset_t stopOnly;
    sigemptyset(&stopOnly);
    sigaddset(&stopOnly, n);
    (void)sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
    (void)raise(n);  // the program stops here until continued
    (void)sigprocmask(SIG_BLOCK, &stopOnly, nullptr);
    (void)sigaction(n, &ours, nullptr);
    takeTerminalBackAfterStop();
    errno = savedErrno;
}

// Continued after a stop that was not Ctrl-Z (SIGSTOP, a background read):
// the shell may have changed the mode and written over the screen.
// A hidden prompt is shown again: the stop threw away what was typed, and
// the shell has written over the prompt's row. Only here, not after the
// stop of Ctrl-Z itself: its continue comes here too.
void onContinue(int) {
    const int savedErrno = errno;
    takeTerminalBackAfterStop();
    if (signals.echoOffFd >= 0 && inForeground(signals.echoOffFd)) {
        signals.promptAgain.write();
    }
    errno = savedErrno;
}

void onResize(int) {
    const int savedErrno = errno;
    signals.resized = 1;
    signals.widthChanged = 1;
    wakeKeyWait();
    errno = savedErrno;
}

// A caught signal (unlike an ignored one) is back to its default in a
// program started from here.
void onFailingWrite(int) {}

// The handler of signal n and whether calls it lands in go on; none for a
// signal left as the program found it.
struct Disposition {
    void (*handler)(int) = nullptr;
    bool restart = false;
};

Disposition dispositionOf(int n) {
    // The key wait learns of these through the self-pipe; every other call
    // they land in goes on.
    switch (n) {
        case SIGWINCH: return {onResize, true};
        case SIGCONT: return {onContinue, true};
        case SIGTSTP: return {onStop, true};
        case SIGPIPE:
        case SIGXFSZ: return {onFailingWrite, true};
        default: return endsTheProcess(n) ? Disposition{onEndingSignal, false} : Disposition{};
    }
}

// Sets the handler of each signal that has one, learning in the same call
// what the program was started with; a signal it was started with ignored is
// put back to ignored (every signal is held meanwhile, and setting it ignored
// drops one that came). One call a signal, where it is not ignored.
void installAndRecordStart() {
    sigset_t all;
    sigfillset(&all);
    (void)sigprocmask(SIG_SETMASK, &all, &signals.maskAtStart);
    sigemptyset(&signals.ignoredAtStart);
    for (int n = 1; n <= lastSignal(); ++n) {
        const Disposition disposition = dispositionOf(n);
        struct sigaction action {};
        action.sa_handler = disposition.handler;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | (disposition.restart ? SA_RESTART : 0);
        struct sigaction before {};
        const bool set = disposition.handler != nullptr;
        if (sigaction(n, set ? &action : nullptr, &before) != 0) {
            continue;
        }
        if (before.sa_handler == SIG_IGN) {
            sigaddset(&signals.ignoredAtStart, n);
            if (set) {
                (void)sigaction(n, &before, nullptr);
            }
        }
    }
    (void)sigprocmask(SIG_SETMASK, &signals.maskAtStart, nullptr);
}

void makeWakePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        signals.wakeRead = keepAboveCallers(ends[0]);
        signals.wakeWrite = keepAboveCallers(ends[1]);
    }
}

}  // namespace

void installSignalHandlers() {
    if (signals.installed) {
        return;
    }
    signals.installed = true;
    makeWakePipe();
    stack_t stack{};
    stack.ss_sp = signals.signalStack.data();
    stack.ss_size = signals.signalStack.size();
    (void)sigaltstack(&stack, nullptr);
    installAndRecordStart();
}

void setTerminalRestoreBytes(int fd, std::string_view bytes) { signals.restore.set(fd, bytes); }

void setProgressEraseBytes(int fd, std::string_view bytes) { signals.progressErase.set(fd, bytes); }

void noteTerminalModes(const termios& normal, const termios& raw) {
    signals.haveModes = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    signals.normalMode = normal;
    signals.rawMode = raw;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    signals.haveModes = 1;
}

void noteRawModeActive(bool active) { signals.rawActive = active ? 1 : 0; }

void leaveRawInputMode() {
    restoreInputMode();
    signals.rawActive = 0;
}

void noteEchoOff(int fd, const termios& normal, const termios& hidden, std::string_view prompt) {
    signals.echoOffFd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    signals.echoNormalMode = normal;
    signals.echoHiddenMode = hidden;
    signals.promptAgain.set(fd, prompt);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    signals.echoOffFd = fd;
}

void noteEchoBack() { signals.echoOffFd = -1; }

void putEchoBack() {
    restoreEcho();
    signals.echoOffFd = -1;
}

void putTerminalBack() {
    writeRestoreBytes();
    signals.progressErase.set(-1, "");
    leaveRawInputMode();
    putEchoBack();
}

InterruptsDeferred::InterruptsDeferred() : previous_{} {
    if (signals.deferrals++ > 0) {
        return;  // held back already, until the outermost one ends
    }
    sigset_t held;
    sigemptyset(&held);
    for (int n = 1; n <= lastSignal(); ++n) {
        if (endsTheProcess(n) && !isFault(n)) {
            sigaddset(&held, n);
        }
    }
    // The calling thread's mask only: a helper thread's stays as it is.
    (void)pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsDeferred::~InterruptsDeferred() {
    if (--signals.deferrals == 0) {
        (void)pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
}

SignalsBlockedForNewThread::SignalsBlockedForNewThread() : previous_{} {
    sigset_t blocked;
    sigfillset(&blocked);
    for (int n = 1; n <= lastSignal(); ++n) {
        if (isFault(n)) {
            sigdelset(&blocked, n);
        }
    }
    (void)pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsBlockedForNewThread::~SignalsBlockedForNewThread() {
    (void)pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void handTerminalSignalsToCommand() {
    if (signals.handedOver) {
        return;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < HANDED_OVER.size(); ++i) {
        (void)sigaction(HANDED_OVER[i], &ignore, &signals.beforeCommand[i]);
    }
    signals.handedOver = true;
}

void takeTerminalSignalsBack() {
    if (!signals.handedOver) {
        return;
    }
    for (std::size_t i = 0; i < HANDED_OVER.size(); ++i) {
        (void)sigaction(HANDED_OVER[i], &signals.beforeCommand[i], nullptr);
    }
    signals.handedOver = false;
}

void restoreStartSignalsInChild() {
    for (int n = 1; n <= lastSignal(); ++n) {
        if (n != SIGKILL && n != SIGSTOP) {
            const bool ignored = signals.installed && sigismember(&signals.ignoredAtStart, n) == 1;
            setDisposition(n, ignored ? SIG_IGN : SIG_DFL);
        }
    }
    sigset_t mask;
    sigemptyset(&mask);
    (void)sigprocmask(SIG_SETMASK, signals.installed ? &signals.maskAtStart : &mask, nullptr);
}

bool takeTerminalResize() {
    if (signals.resized == 0) {
        return false;
    }
    signals.resized = 0;
    return true;
}

bool terminalResizePending() { return signals.resized != 0; }

bool takeTerminalWidthChange() {
    if (signals.widthChanged == 0) {
        return false;
    }
    signals.widthChanged = 0;
    return true;
}

int signalWakeDescriptor() { return signals.wakeRead; }

void drainSignalWakeDescriptor() {
    if (signals.wakeRead < 0) {
        return;
    }
    char buffer[64];
    while (read(signals.wakeRead, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace quolt
