// build/quolt on a pseudo-terminal: raw mode while it runs, and the
// terminal's own mode and a usable cursor back however it ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/test_support.h"

namespace quolt {
namespace {

using Clock = std::chrono::steady_clock;

// The program running interactively on a pseudo-terminal of 80x25.
class PtyRun {
  public:
    explicit PtyRun(const std::filesystem::path& directory) {
        winsize size{25, 80, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        tcgetattr(slave_, &before_);
        const std::string binary = test::quoltBinary();
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            close(master_);
            close(slave_);
            if (chdir(directory.c_str()) == 0) {
                execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
    }
    ~PtyRun() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads what the program wrote until it holds text (searched from
    // `from` on); false after the timeout.
    bool readUntil(const std::string& text, std::size_t from = 0) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (output_.find(text, from) == std::string::npos) {
            if (Clock::now() > deadline) {
                return false;
            }
            drain(50);
        }
        return true;
    }
    void type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
    void signal(int number) { kill(pid_, number); }
    // Waits for the end, typing `nudge` now and then (a wait for a key may
    // stand between the program and its end); the raw wait status.
    bool waitForEnd(const std::string& nudge = "") {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        auto nextNudge = Clock::now();
        while (Clock::now() < deadline) {
            if (!nudge.empty() && Clock::now() >= nextNudge) {
                type(nudge);
                nextNudge = Clock::now() + std::chrono::seconds(1);
            }
            drain(20);
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                drain(0);
                return true;
            }
        }
        return false;
    }
    termios modeNow() const {
        termios mode{};
        tcgetattr(slave_, &mode);
        return mode;
    }
    const termios& modeBefore() const { return before_; }
    int status() const { return status_; }
    const std::string& output() const { return output_; }

  private:
    void drain(int milliseconds) {
        pollfd ready{master_, POLLIN, 0};
        while (poll(&ready, 1, milliseconds) > 0 && (ready.revents & POLLIN) != 0) {
            char buffer[65536];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            output_.append(buffer, static_cast<std::size_t>(n));
            milliseconds = 0;
        }
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    termios before_{};
    std::string output_;
};

void expectModeRestored(const PtyRun& run) {
    const termios now = run.modeNow();
    EXPECT_EQ(now.c_lflag, run.modeBefore().c_lflag);
    EXPECT_EQ(now.c_iflag, run.modeBefore().c_iflag);
    EXPECT_EQ(now.c_oflag, run.modeBefore().c_oflag);
}

// The first frame ends by showing the cursor; by then the run is raw.
void expectRunningRaw(PtyRun& run) {
    ASSERT_TRUE(run.readUntil("\x1b[?25h")) << run.output();
    const termios mode = run.modeNow();
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0U);
    EXPECT_NE(mode.c_lflag & ISIG, 0U);  // Ctrl-C still interrupts
}

TEST(TerminalEndToEnd, ExitRestoresTheModeAndLeavesTheScreen) {
    test::ScratchDirectory scratch;
    PtyRun run(scratch.path());
    expectRunningRaw(run);
    EXPECT_EQ(run.output().find("\x1b[?1049h"), std::string::npos);  // no alternate screen
    ASSERT_TRUE(run.waitForEnd("0")) << run.output();
    EXPECT_TRUE(WIFEXITED(run.status()));
    expectModeRestored(run);
    const std::string& out = run.output();
    const std::size_t reset = out.rfind("\x1b[0m");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(out.find("\x1b[?25h", reset), out.size() - 6) << out.substr(reset);
}

TEST(TerminalEndToEnd, EndingSignalsRestoreTheModeAndEndWithTheSignal) {
    struct Case {
        const char* name;
        int signal;
        bool typed;  // Ctrl-C on the terminal rather than kill
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"Ctrl-C", SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory scratch;
        PtyRun run(scratch.path());
        expectRunningRaw(run);
        const std::size_t before = run.output().size();
        if (c.typed) {
            run.type("\x03");
        } else {
            run.signal(c.signal);
        }
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_TRUE(WIFSIGNALED(run.status()));
        EXPECT_EQ(WTERMSIG(run.status()), c.signal);
        expectModeRestored(run);
        const std::string tail = run.output().substr(before);
        EXPECT_NE(tail.find("\x1b[0m"), std::string::npos) << tail;
        EXPECT_EQ(tail.rfind("\x1b[?25h"), tail.size() - 6) << tail;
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
    expectModeRestored(run);
}

}  // namespace
}  // namespace quolt
