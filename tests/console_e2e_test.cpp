// build/quolt on a pseudo-terminal: what it draws and when, the keys it
// waits with, and where its text goes when standard output is no terminal
// or the terminal cannot address its cursor.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/engine_jobs.h"
#include "support/pty_run.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::modeRestoredExactly;
using test::PtyRun;

// A frame ends by showing the cursor again.
constexpr const char* FRAME_END = "\x1b[?25h";

// A resize that comes right after a frame is drawn, with no key after it,
// is drawn at once: the wait for a key wakes up for it every time.
TEST(ConsoleEndToEnd, AResizeRightAfterAFrameIsRedrawnWithoutAKey) {
    test::ScratchDirectory scratch;
    PtyRun run(scratch.path());
    ASSERT_TRUE(run.readUntil(FRAME_END)) << run.output();
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::size_t mark = run.output().size();
        run.resize(round % 2 == 0 ? 26 : 25, 80);
        // The whole screen again, to its end.
        ASSERT_TRUE(run.readUntil("Current dir:", mark)) << run.output().substr(mark);
        ASSERT_TRUE(run.readUntil(FRAME_END, run.output().find("Current dir:", mark)));
    }
    ASSERT_TRUE(run.waitForEnd("0"));
    EXPECT_TRUE(modeRestoredExactly(run));
}

// Behind the notice of a terminal too small for the screen, keys wait: they
// act only once the screen they act on can be seen. Ctrl-C ends the run at
// once all the same.
TEST(ConsoleEndToEnd, KeysTypedBehindTheTooSmallNoticeActOnlyAfterTheResize) {
    test::ScratchDirectory scratch;
    test::PtyOptions small;
    small.rows = 20;
    small.columns = 60;
    {
        PtyRun run(scratch.path(), small);
        ASSERT_TRUE(run.readUntil("this one is 60x20")) << run.output();
        run.type("0");
        // Another size, still too small: the program has woken up and drawn
        // since the key came, and has not taken it.
        run.resize(20, 70);
        ASSERT_TRUE(run.readUntil("this one is 70x20")) << run.output();
        EXPECT_TRUE(run.running());
        EXPECT_EQ(run.output().find("Bye!"), std::string::npos);
        const std::size_t mark = run.output().size();
        run.resize(25, 80);
        ASSERT_TRUE(run.waitForEnd()) << run.output().substr(mark);
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
        const std::string after = run.output().substr(mark);
        const std::size_t menu = after.find("Input");
        ASSERT_NE(menu, std::string::npos) << after;
        EXPECT_NE(after.find("Bye!", menu), std::string::npos) << after;
        EXPECT_TRUE(modeRestoredExactly(run));
    }
    {
        PtyRun run(scratch.path(), small);
        ASSERT_TRUE(run.readUntil("this one is 60x20")) << run.output();
        run.type("\x03");
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_TRUE(WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == SIGINT);
        EXPECT_TRUE(modeRestoredExactly(run));
    }
}

// With standard output sent away (to hide the echo), the password prompt
// still reaches the person at the terminal; the echo goes where it was sent.
TEST(ConsoleEndToEnd, RedirectedOutputStillShowsThePasswordPromptOnTheTerminal) {
    test::ScratchDirectory scratch;
    const std::string plain = "the notes of the day\n";
    test::writeFile("notes.txt", plain);
    test::PtyOptions options;
    options.command = {test::quoltBinary(), "/S", "notes.txt"};
    options.standardOutput = (scratch.path() / "echo.out").string();
    PtyRun run(scratch.path(), options);
    ASSERT_TRUE(run.readUntil("Your Password? ")) << run.output();
    run.type("hidden-word\r");
    ASSERT_TRUE(run.waitForEnd()) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
    EXPECT_EQ(run.output().find("hidden-word"), std::string::npos) << run.output();
    const std::string echo = test::readFile(scratch.path() / "echo.out");
    EXPECT_EQ(echo.find("Password"), std::string::npos) << echo;
    EXPECT_FALSE(echo.empty());
    const std::string scrambled = test::readFile("notes.txt");
    EXPECT_EQ(scrambled.size(), plain.size());
    EXPECT_NE(scrambled, plain);
    EXPECT_TRUE(modeRestoredExactly(run));
}

// The menu belongs to the terminal its keys come from: with standard output
// led to a file, every screen, prompt and key wait is drawn on the terminal
// and nothing of the session lands in the file.
TEST(ConsoleEndToEnd, TheMenuWithOutputRedirectedIsDrawnOnTheTerminal) {
    test::ScratchDirectory scratch;
    test::PtyOptions options;
    options.standardOutput = (scratch.path() / "log").string();
    PtyRun run(scratch.path(), options);
    ASSERT_TRUE(run.readUntil(FRAME_END)) << run.output();
    run.type("1");
    ASSERT_TRUE(run.readUntil("Current dir:")) << run.output();
    run.type("missing.txt\r");
    ASSERT_TRUE(run.readUntil("exist")) << run.output();
    const std::size_t shown = run.output().size();
    run.type("x");
    ASSERT_TRUE(run.readUntil("Input", shown)) << run.output();
    run.type("0");
    ASSERT_TRUE(run.waitForEnd()) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
    EXPECT_EQ(test::readFile(scratch.path() / "log"), "");
    EXPECT_TRUE(modeRestoredExactly(run));
}

// The session belongs to the terminal it is drawn on: with standard output
// led to a file, the text view (7, then 1), the listing (6) and the shell
// (8) write on that terminal, and nothing of them lands in the file.
TEST(ConsoleEndToEnd, TheSessionsCommandsWriteOnItsTerminalWithOutputRedirected) {
    test::ScratchDirectory scratch;
    test::writeFile("notes.txt", "marker-of-the-notes\n");
    test::PtyOptions options;
    options.standardOutput = (scratch.path() / "log").string();
    options.environment = {"PAGER=cat", "SHELL=/bin/sh", "COMSPEC", "PS1=shell-ready> "};
    PtyRun run(scratch.path(), options);
    ASSERT_TRUE(run.readUntil(FRAME_END)) << run.output();
    // The listing, then its key wait.
    std::size_t mark = run.output().size();
    run.type("6");
    ASSERT_TRUE(run.readUntil("specifications", mark)) << run.output();
    mark = run.output().size();
    run.type("\r");
    ASSERT_TRUE(run.readUntil("file(s)", mark)) << run.output();
    EXPECT_NE(run.output().find("notes.txt", mark), std::string::npos);
    mark = run.output().size();
    run.type("x");
    ASSERT_TRUE(run.readUntil("choice", mark)) << run.output();
    // The text view.
    mark = run.output().size();
    run.type("7");
    ASSERT_TRUE(run.readUntil("Text", mark)) << run.output();
    mark = run.output().size();
    run.type("1");
    ASSERT_TRUE(run.readUntil("view:", mark)) << run.output();
    mark = run.output().size();
    run.type("notes.txt\r");
    ASSERT_TRUE(run.readUntil("marker-of-the-notes", mark)) << run.output();
    mark = run.output().size();
    run.type("x");
    ASSERT_TRUE(run.readUntil("choice", mark)) << run.output();
    // The shell: what it prints, and its prompt.
    mark = run.output().size();
    run.type("8");
    ASSERT_TRUE(run.readUntil("shell-ready> ", mark)) << run.output();
    mark = run.output().size();
    run.type("echo shell-$((6*7))\n");
    ASSERT_TRUE(run.readUntil("shell-42", mark)) << run.output();
    mark = run.output().size();
    run.type("exit\n");
    ASSERT_TRUE(run.readUntil("choice", mark)) << run.output();
    run.type("0");
    ASSERT_TRUE(run.waitForEnd()) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
    EXPECT_EQ(test::readFile(scratch.path() / "log"), "");
    EXPECT_TRUE(modeRestoredExactly(run));
}

// A glyph typed at a password prompt is the character of its code: ♥ does
// not interrupt as Ctrl-C, ♪ does not end the line as Enter, ◘ and ← do not
// edit it as Backspace and Escape. At the old command line's prompt and at
// the menu's, the password holds those codes.
TEST(ConsoleEndToEnd, GlyphsTypedAtAPasswordPromptAreItsCharacters) {
    struct GlyphCase {
        const char* name;
        std::string typed;  // UTF-8
        char code;
    };
    const GlyphCase cases[] = {
        {"heart", "\xe2\x99\xa5", 3},
        {"note", "\xe2\x99\xaa", 13},
        {"inverse bullet", "\xe2\x97\x98", 8},
        {"left arrow", "\xe2\x86\x90", 27},
    };
    const std::string plain = "the notes of the day\n";
    std::string allTyped = "a", allCodes = "a";
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.name);
        allTyped += c.typed;
        allCodes += c.code;
        test::ScratchDirectory scratch;
        test::writeFile("notes.txt", plain);
        test::PtyOptions options;
        options.command = {test::quoltBinary(), "/S", "notes.txt"};
        PtyRun run(scratch.path(), options);
        ASSERT_TRUE(run.readUntil("Your Password? ")) << run.output();
        run.type("x" + c.typed + "y\r");
        ASSERT_TRUE(run.waitForEnd()) << run.output();
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
        std::string password = "x";
        password += c.code;
        password += 'y';
        EXPECT_TRUE(test::readFile("notes.txt") ==
                    test::referenceTransform(plain, Direction::Scramble, password));
        EXPECT_TRUE(modeRestoredExactly(run));
    }
    // All of them in one password at the menu's prompt. The screen is drawn
    // cell by cell: the prompts are waited for word by word.
    test::ScratchDirectory scratch;
    test::writeFile("notes.txt", plain);
    PtyRun run(scratch.path());
    ASSERT_TRUE(run.readUntil(FRAME_END)) << run.output();
    run.type("1");
    ASSERT_TRUE(run.readUntil("name:")) << run.output();
    std::size_t mark = run.output().size();
    run.type("notes.txt\r");
    ASSERT_TRUE(run.readUntil("destination", mark)) << run.output();
    mark = run.output().size();
    run.type("out.txt\r");
    ASSERT_TRUE(run.readUntil("Password?", mark)) << run.output();
    run.type(allTyped + "b\r");
    const fs::path out = scratch.path() / "out.txt";
    ASSERT_TRUE(run.until(
        [&] {
            std::error_code absent;
            return fs::file_size(out, absent) == plain.size();
        },
        true))
        << run.output();
    EXPECT_TRUE(run.running());
    ASSERT_TRUE(run.waitForEnd("0")) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
    EXPECT_TRUE(test::readFile(scratch.path() / "out.txt") ==
                test::referenceTransform(plain, Direction::Scramble, allCodes + "b"));
}

// The command-line help page into a pipe: all three screens, no key waited
// for, the terminal's mode not touched.
TEST(ConsoleEndToEnd, HelpPageIntoAPipeEndsWithoutAKey) {
    for (const char* reader : {"cat", "head -3"}) {
        SCOPED_TRACE(reader);
        test::ScratchDirectory scratch;
        test::PtyOptions options;
        options.command = {"/bin/sh", "-c", "\"$0\" /H | " + std::string(reader),
                           test::quoltBinary()};
        PtyRun run(scratch.path(), options);
        ASSERT_TRUE(run.waitForEnd()) << run.output();
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
        EXPECT_NE(run.output().find("Quolt Version 1.04 Help"), std::string::npos);
        if (std::string(reader) == "cat") {
            EXPECT_NE(run.output().find("quolt /DS test.txt test1.txt /1mopel/2dune/"),
                      std::string::npos)
                << run.output();
        }
        EXPECT_TRUE(modeRestoredExactly(run));
    }
}

// A terminal that cannot address its cursor gets the text as a stream, with
// no escape sequence at all; the menu works on it all the same.
TEST(ConsoleEndToEnd, ATerminalWithoutCursorAddressingGetsTheStream) {
    for (const char* term : {"TERM=dumb", "TERM"}) {
        SCOPED_TRACE(term);
        test::ScratchDirectory scratch;
        test::PtyOptions options;
        options.environment = {term};
        PtyRun run(scratch.path(), options);
        ASSERT_TRUE(run.readUntil("Current dir:")) << run.output();
        run.type("0");
        ASSERT_TRUE(run.waitForEnd()) << run.output();
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
        EXPECT_NE(run.output().find("Input your choice:"), std::string::npos);
        EXPECT_NE(run.output().find("Bye!"), std::string::npos);
        EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << run.output();
        EXPECT_TRUE(modeRestoredExactly(run));
    }
}

// The picture is drawn with the terminal's own strings: a VT52 clears with
// ESC H ESC J and moves its cursor with ESC Y row column, and knows no ANSI
// sequence at all.
TEST(ConsoleEndToEnd, AVt52GetsItsOwnStringsAndNoAnsi) {
    if (!std::filesystem::exists("/lib/terminfo/v/vt52") &&
        !std::filesystem::exists("/usr/share/terminfo/v/vt52")) {
        GTEST_SKIP() << "no vt52 entry (ncurses-base)";
    }
    test::ScratchDirectory scratch;
    test::PtyOptions options;
    options.environment = {"TERM=vt52"};
    PtyRun run(scratch.path(), options);
    ASSERT_TRUE(run.readUntil("Current dir:")) << run.output();
    run.type("0");
    ASSERT_TRUE(run.waitForEnd()) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
    const std::string& out = run.output();
    EXPECT_EQ(out.rfind("\x1bH\x1bJ", 0), 0U) << out.substr(0, 40);
    EXPECT_NE(out.find("\x1bY"), std::string::npos);
    EXPECT_EQ(out.find("\x1b["), std::string::npos) << out.substr(out.find("\x1b["), 20);
    EXPECT_NE(out.find("Bye!"), std::string::npos);
    EXPECT_TRUE(modeRestoredExactly(run));
}

}  // namespace
}  // namespace quolt
