// No secret is shown on the terminal, however the password is asked for and
// whatever happens meanwhile: a marker typed as the password never comes
// back from the terminal. And what an ending signal puts back on the
// terminal includes erasing the progress line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/pty_run.h"
#include "support/terminal_screen.h"
#include "support/test_support.h"

namespace quolt {
namespace {

using test::PtyRun;

const std::string MARKER = "Zq7marker";

bool echoIsOff(const PtyRun& run) { return (run.modeNow().c_lflag & ECHO) == 0; }

// The descriptors a process has open that it opened for itself: every one
// but standard input, output and error, and those it was started with.
std::vector<int> ownDescriptors(pid_t pid) {
    std::vector<int> numbers;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        const int number = std::stoi(entry.path().filename().string());
        if (number > 2) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

// How a row asks for the password, and what it does before typing it.
enum class Moment {
    AtThePrompt,     // as soon as the prompt is shown
    AfterStopAndFg,  // stopped at the prompt, the shell's mode set, continued
    OnceEchoIsOff,   // no prompt: as soon as the terminal's echo is off
};

struct SecretCase {
    std::string name;
    std::string script;  // run by sh on the terminal; exec's the program
    Moment moment;
    int answers;  // how many times the password is asked
};

TEST(SecretTerminal, ATypedPasswordNeverComesBackFromTheTerminal) {
    test::ScratchDirectory scratch;
    test::writeFile("f", "the notes of the day\n");
    test::writeFile("data", "piped data\n");
    const std::string exec = "exec \"$Q\" ";
    // clang-format off
    const SecretCase cases[] = {
        {"the hidden prompt",                  exec + "-s f",                       Moment::AtThePrompt,    2},
        {"the hidden prompt, input a file",    exec + "-sc - <data >out",           Moment::AtThePrompt,    2},
        {"fg at the prompt, input a terminal", exec + "-u --no-check f",              Moment::AfterStopAndFg, 1},
        {"fg at the prompt, input a file",     exec + "-sc - <data >out",           Moment::AfterStopAndFg, 2},
        {"a password descriptor on the terminal", exec + "-u --no-check --password-fd=0 f",    Moment::OnceEchoIsOff,  1},
        {"a password file that is the terminal",  exec + "-u --no-check --password-file=/dev/tty f", Moment::OnceEchoIsOff, 1},
    };
    // clang-format on
    // Each row on its own: a row that fails does not stop the others.
    const auto runCase = [&](const SecretCase& c) {
        test::PtyOptions options;
        options.command = {"/bin/sh", "-c", c.script};
        options.environment = {"Q=" + test::quoltBinary()};
        PtyRun run(scratch.path(), options);
        for (int answer = 0; answer < c.answers; ++answer) {
            const std::size_t mark = run.output().size();
            if (c.moment == Moment::OnceEchoIsOff) {
                ASSERT_TRUE(run.until([&] { return echoIsOff(run); }, true)) << run.output();
            } else {
                ASSERT_TRUE(run.readUntil("assword: ", mark)) << run.output();
            }
            if (answer == 0) {
                // The program's own descriptors stand clear of those a caller
                // may name (3<file, --password-fd=3).
                for (const int number : ownDescriptors(run.pid())) {
                    EXPECT_GE(number, 10);
                }
            }
            if (c.moment == Moment::AfterStopAndFg && answer == 0) {
                // What a shell does between Ctrl-Z and fg: the job stops, the
                // terminal gets the shell's own mode (echo on), the job goes on.
                run.signal(SIGSTOP);
                ASSERT_TRUE(run.waitStopped()) << run.output();
                run.setMode(run.modeBefore());
                const std::size_t stopped = run.output().size();
                run.signal(SIGCONT);
                // The prompt is shown again, and only then is the answer typed.
                EXPECT_TRUE(run.readUntil("assword: ", stopped)) << run.output();
                EXPECT_TRUE(run.until([&] { return echoIsOff(run); }, true)) << run.output();
            }
            run.type(MARKER + "\r");
        }
        ASSERT_TRUE(run.waitForEnd()) << run.output();
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0)
            << run.status() << run.output();
        EXPECT_EQ(run.output().find(MARKER), std::string::npos) << run.output();
        EXPECT_TRUE(modeRestoredExactly(run));
    };
    for (const SecretCase& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

// Ctrl-Z at the hidden prompt under a shell that leaves the terminal's mode
// as the stopped job left it (dash keeps no mode of its own): the shell's
// next command finds the echo on. The shell's own stty tells.
TEST(SecretTerminal, CtrlZAtTheHiddenPromptGivesTheShellItsEcho) {
    if (!std::filesystem::exists("/bin/dash")) {
        GTEST_SKIP() << "dash is not installed";
    }
    test::ScratchDirectory scratch;
    test::writeFile("f", "the notes of the day\n");
    test::PtyOptions options;
    options.command = {"/bin/dash", "-i"};
    options.environment = {"ENV", "PS1=$ ", "Q=" + test::quoltBinary()};
    PtyRun run(scratch.path(), options);
    ASSERT_TRUE(run.readUntil("$ ")) << run.output();
    run.type("\"$Q\" -s f\n");
    ASSERT_TRUE(run.readUntil("assword: ")) << run.output();
    ASSERT_TRUE(run.until([&] { return echoIsOff(run); }, true)) << run.output();
    std::size_t mark = run.output().size();
    run.type("\x1a");  // Ctrl-Z
    ASSERT_TRUE(run.readUntil("Stopped", mark)) << run.output();
    mark = run.output().size();
    run.type("stty -a; echo done$((6*7))\n");
    ASSERT_TRUE(run.readUntil("done42", mark)) << run.output();
    const std::string settings = run.output().substr(mark);
    EXPECT_EQ(settings.find("-echo "), std::string::npos) << settings;
    EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
    run.type("kill -9 %1\n");
    EXPECT_TRUE(run.waitForEnd("exit\n")) << run.output();  // a second exit once told of the job
}

// A signal that ends the run while the progress line stands erases it as it
// restores the terminal. The result goes into a FIFO read slowly, so that
// the pass lasts long enough for the line to be drawn.
TEST(SecretTerminal, AnEndingSignalErasesTheProgressLine) {
    test::ScratchDirectory scratch;
    test::writeFile("big", test::everyByte(32 << 20));
    test::PtyOptions options;
    options.command = {
        "/bin/sh", "-c",
        "mkfifo slow || exit 1; (exec 3<slow; while [ \"$(head -c 65536 <&3 | wc -c)\" -gt 0 ]; "
        "do sleep 0.05; done) & exec \"$Q\" -sc --password-env=PW big >slow"};
    options.environment = {"Q=" + test::quoltBinary(), "PW=pw"};
    PtyRun run(scratch.path(), options);
    ASSERT_TRUE(run.readUntil(" left")) << run.output();
    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForEnd()) << run.output();
    EXPECT_TRUE(WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == SIGTERM) << run.status();
    for (const std::string& row : test::terminalScreen(run.output())) {
        EXPECT_EQ(row.find("MiB"), std::string::npos) << row;
    }
    EXPECT_TRUE(modeRestoredExactly(run));
}

}  // namespace
}  // namespace quolt
