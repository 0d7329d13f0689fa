// A run of the real program held at a system call of its choosing: strace
// holds every call of the given kinds at its entry or its exit for seconds
// (as a slow disk holds a flush), and a test acts while the job waits there,
// seen in /proc/PID/syscall. Skips (the reason) where strace cannot trace.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_fixtures.h"
#include "support/test_support.h"

namespace quolt::test {

// How long strace holds each call: long enough for a test to act in it on
// a loaded machine; a test checks that the job was still there after it
// acted.
constexpr const char* HOLD_MICROSECONDS = "2000000";

// The reason a traced job cannot run here; "" when it can.
inline std::string tracingUnavailable() {
    if (std::system("strace -o /dev/null true 2>/dev/null") != 0) {
        return "strace cannot trace here";
    }
    return "";
}

// The system call a process is in, its number and first argument; none
// while it runs or once it has ended.
struct InCall {
    long number = -1;
    unsigned long long first = 0;
};

inline std::optional<InCall> callOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    std::string first;
    if (!(file >> number >> first) || number == "running") {
        return std::nullopt;
    }
    return InCall{std::stol(number), std::stoull(first, nullptr, 16)};
}

// The job under strace, and strace itself.
class TracedJob {
  public:
    // Starts the program with the arguments, under strace, with every call
    // named in held ("fsync", "renameat2", ...) held as hold says ("enter"
    // or "exit"), the password "pw" in PW, standard error into errorFd.
    TracedJob(const std::vector<std::string>& arguments, const std::vector<std::string>& held,
              const std::string& hold = "enter", int errorFd = -1) {
        std::vector<std::string> command = {"strace", "-f", "-qq", "-o", "/dev/null"};
        std::string traced;
        for (const std::string& call : held) {
            traced += (traced.empty() ? "" : ",") + call;
            command.push_back("-e");
            command.push_back(joined({"inject=", call, ":delay_", hold, "=", HOLD_MICROSECONDS}));
        }
        command.insert(command.begin() + 5, {"-e", "trace=" + traced});
        command.push_back(quoltBinary());
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& part : command) {
            argv.push_back(part.data());
        }
        argv.push_back(nullptr);
        tracer_ = fork();
        if (tracer_ == 0) {
            putenv(const_cast<char*>("PW=pw"));
            // No leak check under ptrace.
            putenv(const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"));
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(errorFd >= 0 ? errorFd : null, 2);
            execvp("strace", argv.data());
            _exit(127);
        }
    }
    ~TracedJob() {
        if (job_ > 0) {
            kill(job_, SIGKILL);
        }
        (void)endStatus();
    }
    TracedJob(const TracedJob&) = delete;
    TracedJob& operator=(const TracedJob&) = delete;

    // Waits, up to a generous deadline, until the job is held in a call of
    // one of the numbers; what it is in then, or none when it never was (it
    // ended first).
    std::optional<InCall> waitUntilIn(const std::vector<long>& numbers) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && tracer_ > 0) {
            if (job_ <= 0) {
                job_ = childOf(tracer_);
            }
            const std::optional<InCall> now = job_ > 0 ? callOf(job_) : std::nullopt;
            if (now && std::find(numbers.begin(), numbers.end(), now->number) != numbers.end()) {
                return now;
            }
            int status = 0;
            if (waitpid(tracer_, &status, WNOHANG) == tracer_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                tracer_ = -1;
                job_ = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    // True while the job is still held in the very call it was seen in.
    bool stillIn(const InCall& call) const {
        const std::optional<InCall> now = job_ > 0 ? callOf(job_) : std::nullopt;
        return now && now->number == call.number && now->first == call.first;
    }

    void killJob() {
        if (job_ > 0) {
            kill(job_, SIGKILL);
            job_ = -1;
        }
    }

    // The job's exit status (strace's is the job's), once it ends.
    int endStatus() {
        if (tracer_ > 0) {
            int status = 0;
            waitpid(tracer_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            tracer_ = -1;
            job_ = -1;
        }
        return status_;
    }

  private:
    // The program among strace's children (strace starts others of its own
    // for a moment, to learn what the system can do).
    static pid_t childOf(pid_t parent) {
        std::ifstream children(joined(
            {"/proc/", std::to_string(parent), "/task/", std::to_string(parent), "/children"}));
        std::error_code error;
        for (pid_t child = -1; children >> child;) {
            const std::string exe = joined({"/proc/", std::to_string(child), "/exe"});
            if (std::filesystem::read_symlink(exe, error) == quoltBinary()) {
                return child;
            }
        }
        return -1;
    }

    pid_t tracer_ = -1;
    pid_t job_ = -1;
    int status_ = -1;
};

}  // namespace quolt::test
