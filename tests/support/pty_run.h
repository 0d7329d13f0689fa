// build/quolt (or a shell command around it) on a pseudo-terminal of its
// own: the test types on the terminal, reads what the program draws on it,
// resizes it and sends signals. Every wait is for a condition, with a
// deadline generous enough for a loaded machine.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace quolt::test {

using Clock = std::chrono::steady_clock;

// How long any one condition may take to come true: generous, for a loaded
// machine and the sanitizers; no condition ever needs long.
constexpr auto PTY_DEADLINE = std::chrono::seconds(60);

struct PtyOptions {
    std::vector<std::string> command;      // empty: build/quolt without arguments
    std::vector<std::string> environment;  // "NAME=value" added, "NAME" removed; TERM=xterm first
    unsigned short rows = 25;
    unsigned short columns = 80;
    std::string standardOutput;  // a file standard output goes to instead of the terminal
    std::string typedBefore;     // typed on the terminal before the program starts
};

class PtyRun {
  public:
    PtyRun(const std::filesystem::path& directory, PtyOptions options = {}) {
        winsize size{options.rows, options.columns, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        tcgetattr(slave_, &before_);
        type(options.typedBefore);
        if (options.command.empty()) {
            options.command = {quoltBinary()};
        }
        std::vector<std::string> environment = settings(options.environment);
        std::vector<char*> argv = pointers(options.command);
        std::vector<char*> envp = pointers(environment);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            if (!options.standardOutput.empty()) {
                const int out =
                    open(options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(out, 1);
                close(out);
            }
            close(master_);
            close(slave_);
            // The program starts with only the terminal open, as from a
            // shell: nothing the test runner left open reaches it.
            for (int fd = 3; fd < 1024; ++fd) {
                close(fd);
            }
            const rlimit noCore{0, 0};  // signals that dump core leave no file behind
            setrlimit(RLIMIT_CORE, &noCore);
            if (chdir(directory.c_str()) == 0) {
                execve(argv[0], argv.data(), envp.data());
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

    // Reads what the program writes until it holds text (searched from
    // `from` on); false after the deadline.
    bool readUntil(const std::string& text, std::size_t from = 0) {
        return until([&] { return output_.find(text, from) != std::string::npos; }, true);
    }
    // Waits for a condition (reading the terminal meanwhile when asked);
    // false after the deadline.
    bool until(const std::function<bool()>& condition, bool reading) {
        const auto deadline = Clock::now() + PTY_DEADLINE;
        while (!condition()) {
            if (Clock::now() > deadline) {
                return false;
            }
            if (reading) {
                drain(50);
            } else {
                pollfd none{-1, 0, 0};
                poll(&none, 1, 2);
            }
        }
        return true;
    }
    void type(const std::string& keys) {
        if (!keys.empty() && write(master_, keys.data(), keys.size()) < 0) {
            ADD_FAILURE() << "cannot type on the terminal";
        }
    }
    void signal(int number) { kill(pid_, number); }
    // The terminal takes a new size; the system tells the program (SIGWINCH).
    void resize(unsigned short rows, unsigned short columns) {
        winsize size{rows, columns, 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }
    bool running() {
        if (status_ < 0 && waitpid(pid_, &status_, WNOHANG) != pid_) {
            status_ = -1;
        }
        return status_ < 0;
    }
    // Waits for the end, typing `nudge` now and then (a wait for a key may
    // stand between the program and its end).
    bool waitForEnd(const std::string& nudge = "") {
        const auto deadline = Clock::now() + PTY_DEADLINE;
        auto nextNudge = Clock::now();
        while (Clock::now() < deadline) {
            if (!nudge.empty() && Clock::now() >= nextNudge) {
                type(nudge);
                nextNudge = Clock::now() + std::chrono::seconds(1);
            }
            drain(20);
            if (!running()) {
                drain(0);
                return true;
            }
        }
        return false;
    }
    // Waits until the program has stopped (SIGSTOP, Ctrl-Z); false after the
    // deadline or when it ended instead.
    bool waitStopped() {
        const auto deadline = Clock::now() + PTY_DEADLINE;
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t got = waitpid(pid_, &status, WNOHANG | WUNTRACED);
            if (got == pid_ && WIFSTOPPED(status)) {
                return true;
            }
            if (got == pid_) {
                status_ = status;
                return false;
            }
            drain(20);
        }
        return false;
    }
    // Sets the terminal's mode, as a shell does while a job is stopped.
    void setMode(const termios& mode) { tcsetattr(slave_, TCSANOW, &mode); }
    termios modeNow() const {
        termios mode{};
        tcgetattr(slave_, &mode);
        return mode;
    }
    const termios& modeBefore() const { return before_; }
    int status() const { return status_; }
    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

  private:
    static std::vector<std::string> settings(const std::vector<std::string>& changes) {
        std::vector<std::string> result;
        for (char** e = environ; *e != nullptr; ++e) {
            result.emplace_back(*e);
        }
        std::vector<std::string> all = {"TERM=xterm"};
        all.insert(all.end(), changes.begin(), changes.end());
        for (const std::string& change : all) {
            const std::string name = change.substr(0, change.find('='));
            std::erase_if(result,
                          [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
            if (change.find('=') != std::string::npos) {
                result.push_back(change);
            }
        }
        return result;
    }
    static std::vector<char*> pointers(std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (std::string& s : strings) {
            result.push_back(s.data());
        }
        result.push_back(nullptr);
        return result;
    }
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

// The terminal's mode is exactly what it was before the run.
inline ::testing::AssertionResult modeRestoredExactly(const PtyRun& run) {
    const termios now = run.modeNow();
    const termios& before = run.modeBefore();
    if (now.c_iflag != before.c_iflag || now.c_oflag != before.c_oflag ||
        now.c_cflag != before.c_cflag || now.c_lflag != before.c_lflag ||
        std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) != 0 ||
        cfgetispeed(&now) != cfgetispeed(&before) || cfgetospeed(&now) != cfgetospeed(&before)) {
        return ::testing::AssertionFailure() << "the terminal's mode differs: lflag " << std::hex
                                             << now.c_lflag << " was " << before.c_lflag;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quolt::test
