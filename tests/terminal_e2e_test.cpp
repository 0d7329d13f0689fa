// build/quolt on a pseudo-terminal: raw mode while it runs, and the
// terminal's own mode and a usable cursor back however it ends: its exit,
// every signal whose default ends a process (at the menu and in the middle
// of an overwrite), Ctrl-Z.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pty_run.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::modeRestoredExactly;
using test::PtyRun;

// The first frame ends by showing the cursor; by then the run is raw.
void expectRunningRaw(PtyRun& run) {
    ASSERT_TRUE(run.readUntil("\x1b[?25h")) << run.output();
    const termios mode = run.modeNow();
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0U);
    EXPECT_NE(mode.c_lflag & ISIG, 0U);  // Ctrl-C still interrupts
}

void expectEndedBy(const PtyRun& run, int signal) {
    EXPECT_TRUE(WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == signal)
        << "wait status " << run.status();
}

// The signals whose default ends a process; Ctrl-C is also typed.
struct EndingSignal {
    const char* name;
    int number;
    bool typed;  // Ctrl-C on the terminal rather than kill
};
const EndingSignal ENDING_SIGNALS[] = {
    {"Ctrl-C", SIGINT, true},        {"SIGINT", SIGINT, false},
    {"SIGTERM", SIGTERM, false},     {"SIGHUP", SIGHUP, false},
    {"SIGQUIT", SIGQUIT, false},     {"SIGUSR1", SIGUSR1, false},
    {"SIGUSR2", SIGUSR2, false},     {"SIGALRM", SIGALRM, false},
    {"SIGVTALRM", SIGVTALRM, false}, {"SIGPROF", SIGPROF, false},
    {"SIGXCPU", SIGXCPU, false},     {"SIGPWR", SIGPWR, false},
    {"SIGIO", SIGIO, false},         {"SIGRTMIN+1", SIGRTMIN + 1, false},
};

void send(PtyRun& run, const EndingSignal& s) {
    if (s.typed) {
        run.type("\x03");
    } else {
        run.signal(s.number);
    }
}

// The highest colour code among the SGR sequences sent (0 when none sets
// a colour), and whether any sets one at all.
int highestColourCode(const std::string& out) {
    int highest = 0;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos;
         at = out.find("\x1b[", at + 2)) {
        const std::size_t final = out.find_first_not_of("0123456789;", at + 2);
        if (final == std::string::npos || out[final] != 'm') {
            continue;
        }
        std::size_t from = at + 2;
        while (from < final) {
            const std::size_t end = std::min(out.find(';', from), final);
            const int code = end > from ? std::stoi(out.substr(from, end - from)) : 0;
            if ((code >= 30 && code <= 47) || code >= 90) {
                highest = std::max(highest, code);
            }
            from = end + 1;
        }
    }
    return highest;
}

TEST(TerminalEndToEnd, TheMenuHasTheColoursTheTerminalHasAndNoneUnderNoColor) {
    test::ScratchDirectory scratch;
    struct Case {
        std::vector<std::string> settings;
        int highest;  // the highest colour code the menu sends (0: none)
    };
    const Case cases[] = {
        {{"TERM=xterm-256color"}, 96},  // the bright colours of sixteen
        {{"TERM=linux"}, 40},           // the background; bright colours in bold
        {{"TERM=xterm-256color", "NO_COLOR=1"}, 0},
        {{"TERM=vt100"}, 0},
        {{"TERM=no-such-terminal-anywhere"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.back());
        const std::string term = c.settings.front().substr(5);
        if (c.highest != 0 && !fs::exists("/lib/terminfo/" + term.substr(0, 1) + "/" + term) &&
            !fs::exists("/usr/share/terminfo/" + term.substr(0, 1) + "/" + term)) {
            continue;  // this system's database lacks the entry
        }
        const test::RunResult run = test::runQuoltOnTerminal({}, {{"0 - Exit", "0"}}, c.settings);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(highestColourCode(run.out), c.highest);
        EXPECT_NE(run.out.find("Bye!"), std::string::npos);
    }
}

TEST(TerminalEndToEnd, ExitRestoresTheModeAndLeavesTheScreen) {
    test::ScratchDirectory scratch;
    PtyRun run(scratch.path());
    expectRunningRaw(run);
    EXPECT_EQ(run.output().find("\x1b[?1049h"), std::string::npos);  // no alternate screen
    ASSERT_TRUE(run.waitForEnd("0")) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()));
    EXPECT_TRUE(modeRestoredExactly(run));
    const std::string& out = run.output();
    const std::size_t reset = out.rfind("\x1b[0m");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(out.find("\x1b[?25h", reset), out.size() - 6) << out.substr(reset);
}

// The keys the terminal would keep for itself in its own mode (Ctrl-S and
// Ctrl-Q stop and start output, Ctrl-V quotes the next key, Ctrl-O discards
// output, Ctrl-\ quits) are the PC's characters 19, 17, 22, 15 and 28 in
// raw mode: keys like any other, and at the menu each starts Exit.
TEST(TerminalEndToEnd, TheTerminalsSpecialKeysAreKeysAndStartExitAtTheMenu) {
    const struct {
        const char* name;
        const char* key;
    } keys[] = {
        {"Ctrl-S", "\x13"}, {"Ctrl-Q", "\x11"},  {"Ctrl-V", "\x16"},
        {"Ctrl-O", "\x0f"}, {"Ctrl-\\", "\x1c"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        test::ScratchDirectory scratch;
        PtyRun run(scratch.path());
        expectRunningRaw(run);
        run.type(k.key);
        ASSERT_TRUE(run.readUntil("Bye!")) << run.output();
        ASSERT_TRUE(run.waitForEnd()) << run.output();
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
        EXPECT_TRUE(modeRestoredExactly(run));
    }
}

// Keys typed before the program starts (while the terminal is still in its
// own mode) are kept for the menu, not flushed.
TEST(TerminalEndToEnd, KeysTypedBeforeRawModeAreKept) {
    test::ScratchDirectory scratch;
    test::PtyOptions options;
    options.typedBefore = "0";
    PtyRun run(scratch.path(), options);
    ASSERT_TRUE(run.waitForEnd()) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
    EXPECT_NE(run.output().find("Bye!"), std::string::npos) << run.output();
}

TEST(TerminalEndToEnd, EveryEndingSignalAtTheMenuRestoresTheModeExactly) {
    for (const EndingSignal& s : ENDING_SIGNALS) {
        SCOPED_TRACE(s.name);
        test::ScratchDirectory scratch;
        PtyRun run(scratch.path());
        expectRunningRaw(run);
        const std::size_t before = run.output().size();
        send(run, s);
        ASSERT_TRUE(run.waitForEnd());
        expectEndedBy(run, s.number);
        EXPECT_TRUE(modeRestoredExactly(run));
        const std::string tail = run.output().substr(before);
        EXPECT_NE(tail.find("\x1b[0m"), std::string::npos) << tail;
        EXPECT_EQ(tail.rfind("\x1b[?25h"), tail.size() - 6) << tail;
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

// The Linux command line's hidden prompt turns the echo off on the
// terminal; an ending signal there must put the terminal's mode back as it
// was, with no shell around to do it.
TEST(TerminalEndToEnd, EveryEndingSignalAtAHiddenPromptRestoresTheModeExactly) {
    for (const EndingSignal& s : ENDING_SIGNALS) {
        SCOPED_TRACE(s.name);
        test::ScratchDirectory scratch;
        test::writeFile(scratch.path() / "f", "some bytes");
        test::PtyOptions options;
        options.command = {test::quoltBinary(), "-s", "f"};
        PtyRun run(scratch.path(), options);
        ASSERT_TRUE(run.readUntil("Password: ")) << run.output();
        ASSERT_EQ(run.modeNow().c_lflag & ECHO, 0U);  // the echo is off by the time it asks
        send(run, s);
        ASSERT_TRUE(run.waitForEnd());
        expectEndedBy(run, s.number);
        EXPECT_TRUE(modeRestoredExactly(run));
        EXPECT_EQ(test::readFile(scratch.path() / "f"), "some bytes");
    }
}

// The signal comes once the temporary file is there: while the pass writes
// it (the terminal is not read meanwhile, so the pass soon stands still on a
// frame), or on a loaded machine perhaps after the pass, while the job waits
// for its key before the result replaces the source. Either way the job is
// unfinished and its temporary file must go.
TEST(TerminalEndToEnd, EveryEndingSignalDuringAnOverwriteLeavesNoTemporaryFile) {
    const std::string original = test::everyByte(16'777'215);
    for (const EndingSignal& s : ENDING_SIGNALS) {
        SCOPED_TRACE(s.name);
        test::ScratchDirectory scratch;
        test::writeFile("big.bin", original);
        PtyRun run(scratch.path());
        // Each prompt by a word of it (a frame draws the words of a row
        // apart where blanks lie between them).
        std::size_t mark = 0;
        for (const auto& [word, answer] : {std::pair{"Input", "1"},
                                           {"name:", "big.bin\r"},
                                           {"destination", "\r"},
                                           {"Password?", "secret\r"}}) {
            ASSERT_TRUE(run.readUntil(word, mark)) << run.output();
            mark = run.output().size();
            run.type(answer);
        }
        const fs::path temporary = scratch.path() / "QUOLT.FM0";
        ASSERT_TRUE(run.until([&] { return fs::exists(temporary); }, false));
        send(run, s);
        ASSERT_TRUE(run.waitForEnd());
        expectEndedBy(run, s.number);
        EXPECT_TRUE(modeRestoredExactly(run));
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_EQ(test::readFile("big.bin"), original);
    }
}

// Ctrl-Z gives the terminal back to the shell for the stop. Here the program
// leads its own session, so no shell can continue it and the system discards
// the stop: the run must carry on raw, with the whole screen drawn again.
TEST(TerminalEndToEnd, CtrlZWithoutAShellToStopForCarriesOnRawAndRedraws) {
    test::ScratchDirectory scratch;
    PtyRun run(scratch.path());
    expectRunningRaw(run);
    const std::size_t before = run.output().size();
    run.type("\x1a");
    ASSERT_TRUE(run.readUntil("\x1b[2J", before)) << run.output().substr(before);
    ASSERT_TRUE(run.readUntil("Current dir:", before)) << run.output().substr(before);
    const termios mode = run.modeNow();
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0U);
    ASSERT_TRUE(run.waitForEnd("0")) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()));
    EXPECT_TRUE(modeRestoredExactly(run));
}

}  // namespace
}  // namespace quolt
