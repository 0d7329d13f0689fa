// The keyboard: keys from the terminal on standard input (raw bytes and
// escape sequences), from standard input that is no terminal (byte by byte),
// or from a script.
#include "keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "console.h"
#include "key_decoder.h"
#include "screen.h"
#include "signals.h"
#include "terminal.h"

namespace quolt {
namespace {

using Clock = std::chrono::steady_clock;

KeyboardState& keyboard() { return liveConsole().keyboard; }

void chooseSource() {
    KeyboardState& keys = keyboard();
    if (!keys.sourceChosen) {
        keys.sourceChosen = true;
        keys.fd = 0;
        keys.terminal = standardInputIsTerminal();
    }
}

// True when no byte beyond those pending will ever arrive.
bool sourceExhausted() { return keyboard().fd < 0 || keyboard().ended; }

int millisecondsSinceArrival() {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - keyboard().lastArrival)
            .count());
}

// Whether the pending bytes may still be followed by more that belong to
// the same key: for a terminal only within the escape timeout.
bool moreMayCome() {
    KeyboardState& keys = keyboard();
    if (sourceExhausted()) {
        return false;
    }
    return !keys.terminal || millisecondsSinceArrival() < keys.escapeTimeout;
}

// "\r\n" from input that is no terminal is one Enter, as a lone "\r" or
// "\n" is: the "\n" right after a "\r" is dropped when it comes, without
// waiting for it.
void dropLineFeedAfterCarriageReturn() {
    KeyboardState& keys = keyboard();
    if (keys.afterCarriageReturn && !keys.pending.empty()) {
        keys.afterCarriageReturn = false;
        if (keys.pending.front() == '\n') {
            keys.pending.erase(0, 1);
        }
    }
}

// The next key made from the pending bytes, or nothing when they hold no
// complete key yet. Swallowed sequences are dropped on the way; a Ctrl-C
// from a terminal interrupts the program as the terminal would (the key
// itself: ♥, which stands for the same code, is a character).
std::optional<Text> nextPendingKey() {
    KeyboardState& keys = keyboard();
    dropLineFeedAfterCarriageReturn();
    while (!keys.pending.empty()) {
        const DecodedKey decoded = keys.terminal ? decodeTerminalKey(keys.pending, moreMayCome())
                                                 : decodeStreamKey(keys.pending, moreMayCome());
        if (decoded.consumed == 0) {
            return std::nullopt;
        }
        const std::string bytes = keys.pending.substr(0, decoded.consumed);
        keys.pending.erase(0, decoded.consumed);
        if (keys.terminal && !decoded.glyph && decoded.key == Text(1, KEY_INTERRUPT)) {
            std::raise(SIGINT);
            continue;
        }
        if (!decoded.key.empty()) {
            keys.lastKeyBytes = bytes;
            keys.lastKeyGlyph = decoded.glyph;
            keys.afterCarriageReturn = !keys.terminal && bytes == "\r";
            return decoded.key;
        }
    }
    return std::nullopt;
}

// Waits up to timeout milliseconds (-1: without limit) for input and reads
// it: all that a terminal has, one byte of a pipe (so that what follows
// stays for a command run later). A signal handler's wake-up (a resize, a
// continue) ends the wait too. Returns false when the wait ran out or was
// woken without input.
bool readInput(int timeout) {
    KeyboardState& keys = keyboard();
    std::array<pollfd, 2> watched{{{keys.fd, POLLIN, 0}, {signalWakeDescriptor(), POLLIN, 0}}};
    const int ready = poll(watched.data(), watched.size(), timeout);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return false;
    }
    if (ready < 0) {
        keys.ended = true;
        return true;
    }
    if (watched[1].revents != 0) {
        drainSignalWakeDescriptor();
    }
    if (watched[0].revents == 0) {
        return false;
    }
    char buffer[256];
    const std::size_t wanted = keys.terminal ? sizeof buffer : 1;
    const ssize_t n = read(keys.fd, buffer, wanted);
    if (n > 0) {
        keys.pending.append(buffer, static_cast<std::size_t>(n));
        keys.lastArrival = Clock::now();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        keys.ended = true;
    }
    return true;
}

// While the screen cannot be seen, keys stay where they are (in the
// terminal's queue, or read and pending) until a signal handler wakes the
// wait; a terminal that hangs up ends the input.
void waitUntilWoken() {
    KeyboardState& keys = keyboard();
    std::array<pollfd, 2> watched{{{keys.fd, 0, 0}, {signalWakeDescriptor(), POLLIN, 0}}};
    if (poll(watched.data(), watched.size(), -1) < 0) {
        return;
    }
    if (watched[1].revents != 0) {
        drainSignalWakeDescriptor();
    }
    if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        keys.ended = true;
    }
}

// True when keys must wait for the screen: it is hidden, and a handler can
// say when it is back.
bool keysHeld() { return signalWakeDescriptor() >= 0 && !sourceExhausted() && screenHidden(); }

// How long a wait may last: without limit, unless a terminal's bytes are
// waiting for the escape timeout to settle them.
int waitLimit() {
    KeyboardState& keys = keyboard();
    if (!keys.terminal || keys.pending.empty()) {
        return -1;
    }
    const int left = keys.escapeTimeout - millisecondsSinceArrival();
    return left > 0 ? left : 0;
}

}  // namespace

void holdRawInput(std::optional<RawInputScope>& holder) {
    KeyboardState& keys = keyboard();
    chooseSource();
    if (keys.fd == 0 && keys.terminal && !holder) {
        holder.emplace();
    }
}

Text pollKey() {
    std::optional<RawInputScope> raw;
    holdRawInput(raw);
    for (;;) {
        if (keysHeld()) {
            return Text{};
        }
        if (std::optional<Text> key = nextPendingKey()) {
            return *key;
        }
        if (sourceExhausted() || !readInput(0)) {
            return Text{};
        }
    }
}

Text waitKey() {
    KeyboardState& keys = keyboard();
    std::optional<RawInputScope> raw;
    holdRawInput(raw);
    for (;;) {
        // The screen is brought up to date before each key is taken, so that
        // a key acts on what the terminal shows.
        presentScreen();
        if (keysHeld()) {
            waitUntilWoken();
            continue;
        }
        if (std::optional<Text> key = nextPendingKey()) {
            return *key;
        }
        if (sourceExhausted()) {
            keys.lastKeyBytes.clear();
            keys.lastKeyGlyph = false;
            return Text(1, KEY_ENTER);
        }
        readInput(waitLimit());
    }
}

std::string lastKeyTyped() { return keyboard().lastKeyBytes; }

bool lastKeyIsGlyph() { return keyboard().lastKeyGlyph; }

bool keyboardInputEnded() {
    KeyboardState& keys = keyboard();
    chooseSource();
    // A pipe's end shows only when it is read; look without waiting.
    if (keys.pending.empty() && !sourceExhausted() && !keys.terminal) {
        readInput(0);
    }
    dropLineFeedAfterCarriageReturn();
    if (keys.pending.empty() && !sourceExhausted() && !keys.terminal) {
        readInput(0);
    }
    return keys.pending.empty() && sourceExhausted();
}

}  // namespace quolt
