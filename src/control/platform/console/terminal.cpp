// The terminal behind the console: raw mode, the hand-over to other
// programs, and putting everything back however the program ends.
//
// One restore path: stopConsole, reached from endProgram and, through an
// exit hook, from any other normal end, runs the async-signal-safe restore
// the handlers run (signals.cpp), from the modes and bytes noted there.
#include "terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "console.h"
#include "descriptor_io.h"
#include "frame_render.h"
#include "signals.h"
#include "system_text.h"
#include "terminal_capabilities.h"

namespace quolt {
namespace {

constexpr cc_t CONTROL_C = 3;
constexpr cc_t CONTROL_Z = 26;

TerminalState& terminalState() { return liveConsole().terminal; }

// Puts standard input into raw mode. False when it was raw already or is no
// terminal.
bool enterRawMode() {
    TerminalState& terminal = terminalState();
    if (terminal.rawActive || terminal.suspended || isatty(0) != 1) {
        return false;
    }
    if (!terminal.haveSavedMode) {
        if (tcgetattr(0, &terminal.savedMode) != 0) {
            return false;
        }
        terminal.haveSavedMode = true;
    }
    const termios raw = rawModeFrom(terminal.savedMode);
    noteTerminalModes(terminal.savedMode, raw);
    // The mode is marked raw first, so that a signal arriving meanwhile
    // restores the saved one in any case. TCSANOW: keys typed ahead stay.
    terminal.rawActive = true;
    noteRawModeActive(true);
    if (tcsetattr(0, TCSANOW, &raw) != 0) {
        terminal.rawActive = false;
        noteRawModeActive(false);
        return false;
    }
    return true;
}

// The mode put back is the one noted for the handlers, by their own step.
void leaveRawMode() {
    TerminalState& terminal = terminalState();
    if (terminal.rawActive) {
        leaveRawInputMode();
        terminal.rawActive = false;
    }
}

// The terminal the keys come from, for prompts when standard output leads
// elsewhere: the controlling terminal, else standard input itself when it
// was opened for writing too; -1 for none.
int openPromptDevice() {
    const int fd = openRetrying("/dev/tty", O_WRONLY | O_NOCTTY);
    if (fd >= 0) {
        return fd;
    }
    const int flags = fcntl(0, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        return ownCopyOf(0);
    }
    return -1;
}

}  // namespace

TerminalStrings consoleTerminalStrings() {
    TerminalStrings strings = terminalStringsFor(std::getenv("TERM"));
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && *noColour != '\0') {
        strings.depth = ColourDepth::None;
    }
    return strings;
}

termios rawModeFrom(const termios& normal) {
    termios raw = normal;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VINTR] = CONTROL_C;
    raw.c_cc[VSUSP] = CONTROL_Z;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    return raw;
}

void startConsole(bool interactive) {
    TerminalState& terminal = terminalState();
    if (terminal.started) {
        return;
    }
    terminal.started = true;
    installSignalHandlers();
    // Once a process: stopConsole runs at any normal end.
    static const bool exitHookInstalled = std::atexit([] { stopConsole(); }) == 0;
    (void)exitHookInstalled;
    // A menu session belongs to the terminal its keys come from: with
    // standard output led elsewhere (quolt >log) it is drawn there all the
    // same, and nothing of it goes to standard output.
    int consoleFd = 1;
    if (interactive && isatty(1) != 1 && standardInputIsTerminal()) {
        terminal.menuDevice = OwnedDescriptor(openPromptDevice());
        if (terminal.menuDevice.isOpen() && isatty(terminal.menuDevice.get()) == 1) {
            consoleFd = terminal.menuDevice.get();
        }
    }
    const bool outputIsTerminal = isatty(consoleFd) == 1;
    const TerminalStrings strings = outputIsTerminal ? consoleTerminalStrings() : TerminalStrings{};
    const bool cursorControl = strings.addressesCursor();
    if (interactive) {
        // The keyboard stays raw for the whole run, whatever shows the
        // screen: no key typed between two waits is echoed or held back
        // for a line.
        terminal.rawForRun = true;
        (void)enterRawMode();
    }
    if (interactive && cursorControl) {
        setConsoleOutput(ConsoleOutput::FullScreen, consoleFd, strings);
        return;
    }
    setConsoleOutput(ConsoleOutput::Stream, consoleFd, strings);
    if (!outputIsTerminal && standardInputIsTerminal()) {
        terminal.promptDevice = OwnedDescriptor(openPromptDevice());
        setPromptDevice(terminal.promptDevice.get());
    }
}

void stopConsole() {
    if (!consoleIsLive()) {
        putTerminalBack();  // the exit hook after main(), whose console stopped already
        return;
    }
    TerminalState& terminal = terminalState();
    finishConsoleOutput();
    setPromptDevice(-1);
    terminal.promptDevice.reset();
    terminal.menuDevice.reset();
    // Whatever is left, put back by the handlers' own restore.
    putTerminalBack();
    terminal.rawActive = false;
    terminal.rawForRun = false;
    terminal.started = false;
}

bool standardInputIsTerminal() { return isatty(0) == 1; }

bool standardOutputIsTerminal() { return isatty(1) == 1; }

int sessionTerminal() {
    TerminalState& terminal = terminalState();
    const int fd = terminal.menuDevice.get();
    return terminal.menuDevice.isOpen() && isatty(fd) == 1 ? fd : -1;
}

RawInputScope::RawInputScope() : entered_(enterRawMode()) {}

RawInputScope::~RawInputScope() {
    if (entered_) {
        leaveRawMode();
    }
}

EchoOffScope::EchoOffScope(int fd, std::string_view prompt) {
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        return;
    }
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // The erase key takes back a whole character of the locale's UTF-8,
    // never one byte of it, even where the terminal was not told so.
    if (characterSetIsUtf8()) {
        hidden.c_iflag |= IUTF8;
    }
    noteEchoOff(fd, saved, hidden, prompt);
    changed_ = tcsetattr(fd, TCSANOW, &hidden) == 0;
    if (!changed_) {
        noteEchoBack();
    }
}

EchoOffScope::~EchoOffScope() {
    if (changed_) {
        putEchoBack();  // the mode from before, as noted for the handlers
    }
}

void suspendConsoleForCommand() {
    TerminalState& terminal = terminalState();
    if (terminal.suspended) {
        return;
    }
    releaseConsoleForCommand();
    terminal.rawBeforeCommand = terminal.rawActive;
    leaveRawMode();
    handTerminalSignalsToCommand();
    terminal.suspended = true;
}

void resumeConsoleAfterCommand() {
    TerminalState& terminal = terminalState();
    if (!terminal.suspended) {
        return;
    }
    takeTerminalSignalsBack();
    terminal.suspended = false;
    if (terminal.rawBeforeCommand || terminal.rawForRun) {
        (void)enterRawMode();
    }
    invalidateTerminal();
}

}  // namespace quolt
