// Faults around a job that a row of the fault table cannot show: many jobs at
// once, a held temporary file, any depth, a memory limit, and signals at
// random moments of a pass and of a replace. Whatever happens, a file holds
// either its old bytes or the complete result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/engine_jobs.h"
#include "support/fault_fixtures.h"
#include "support/test_support.h"
#include "support/traced_job.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::BODIES;
using test::joined;
using test::noTemporaryFileIn;
using test::readFile;
using test::RunResult;
using test::RunSetup;
using test::sanitized;
using test::statusOf;
using test::writeFile;

// Many rounds of overwrites started together in one directory: each file
// becomes its own result, whoever holds the temporary file first.
TEST(FaultRuns, ParallelOverwritesInOneDirectoryNeverSwap) {
    test::ScratchDirectory scratch;
    constexpr int JOBS = 8;
    constexpr int ROUNDS = 4;
    const std::string body = test::everyByte(1 << 20);
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<std::thread> jobs;
        std::vector<RunResult> results(JOBS);
        for (int j = 0; j < JOBS; ++j) {
            writeFile(joined({"f", std::to_string(j)}), body);
        }
        for (int j = 0; j < JOBS; ++j) {
            jobs.emplace_back([&results, j] {
                const std::string n = std::to_string(j);
                results[static_cast<std::size_t>(j)] =
                    test::runQuoltWith({joined({"/S f", n, " /pw", n, "/"})}, RunSetup{});
            });
        }
        for (std::thread& job : jobs) {
            job.join();
        }
        for (int j = 0; j < JOBS; ++j) {
            const RunResult& result = results[static_cast<std::size_t>(j)];
            EXPECT_EQ(result.status, 0) << result.err;
            const std::string n = std::to_string(j);
            EXPECT_TRUE(readFile(joined({"f", n})) ==
                        test::referenceTransform(body, Direction::Scramble, joined({"pw", n})))
                << "round " << round << " file " << j;
        }
        EXPECT_TRUE(noTemporaryFileIn("."));
    }
}

// A job that finds the temporary file held by a live job waits, says so,
// and goes on once it is let go.
TEST(FaultRuns, AHeldTemporaryFileIsWaitedFor) {
    test::ScratchDirectory scratch;
    writeFile("src", BODIES.original);
    writeFile("QUOLT.FM0", "");
    const int holder = open("QUOLT.FM0", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = test::startQuolt("/S src /pw/", -1, err);
    close(err);
    // Let go once the job says it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readFile("err.txt").find("Waiting") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(fs::file_size("QUOLT.FM0"), 0U);  // nothing written into a held file
    EXPECT_EQ(readFile("src"), BODIES.original);
    close(holder);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile("err.txt"), "Waiting for another Quolt job to finish with QUOLT.FM0\n");
    EXPECT_EQ(readFile("src"), BODIES.scrambled);
    fs::remove("err.txt");
    EXPECT_TRUE(noTemporaryFileIn("."));
}

// A working directory deeper than the system's longest path.
TEST(FaultRuns, ADirectoryOfAnyDepthBehavesLikeAnyOther) {
    test::ScratchDirectory scratch;
    const std::string level(200, 'd');
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
        ASSERT_EQ(chdir(level.c_str()), 0);
    }
    writeFile("f", BODIES.original);
    RunResult overwrite = test::runQuoltWith({"/S f /pw/"}, RunSetup{});
    EXPECT_EQ(overwrite.status, 0) << overwrite.err;
    EXPECT_EQ(readFile("f"), BODIES.scrambled);
    RunResult named = test::runQuoltWith({"/U f g /pw/"}, RunSetup{});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(readFile("g"), BODIES.original);
    EXPECT_TRUE(noTemporaryFileIn("."));
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    EXPECT_EQ(std::system(joined({"rm -rf ", level}).c_str()), 0);
}

// Under a tight memory limit the run either does its job or ends with "Not
// enough memory" having changed nothing; some limit gives the latter.
TEST(FaultRuns, RunningOutOfMemoryEndsTheJobCleanly) {
    if (sanitized()) {
        GTEST_SKIP() << "the sanitizers reserve more address space than any such limit";
    }
    test::ScratchDirectory scratch;
    const std::string body = test::everyByte(6 << 20);
    bool sawNotEnough = false;
    // Every limit from too little to start up to plenty, a mebibyte apart:
    // where the window lies depends on the system's libraries.
    for (long long megabytes = 2; megabytes <= 32; ++megabytes) {
        writeFile("src", body);
        RunSetup run;
        run.memoryLimit = megabytes << 20;
        const RunResult result = test::runQuoltWith({"/S src /pw/"}, run);
        SCOPED_TRACE(megabytes);
        if (result.status == 0) {
            continue;
        }
        EXPECT_TRUE(readFile("src") == body);
        EXPECT_TRUE(noTemporaryFileIn("."));
        if (result.err.find("Not enough memory") != std::string::npos) {
            sawNotEnough = true;
            EXPECT_EQ(result.status, 1);
        } else if (result.status == 128 + SIGABRT) {
            // Too little for the C++ library's own reserve, taken before
            // main(): its first failed allocation cannot even be reported.
            EXPECT_EQ(result.err.rfind("terminate called", 0), 0U) << result.err;
        } else {
            // Too little even to start: the loader gives up, or the C++
            // runtime has no room for its first exception and aborts.
            const bool runtimeAborted =
                result.status == 128 + SIGABRT && result.err.starts_with("terminate called");
            EXPECT_TRUE(result.status == 127 || runtimeAborted) << result.status << result.err;
        }
    }
    EXPECT_TRUE(sawNotEnough);
}

// Starts the program with standard output on a pipe nobody reads, so that
// the pass stops at its echo and can be caught in the middle.
pid_t startStalledJob(const std::string& tail, int& pipeReadEnd) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = test::startQuolt(tail, out[1]);
    close(out[1]);
    pipeReadEnd = out[0];
    return pid;
}

TEST(FaultRuns, InterruptDuringAPassRemovesTheIncompleteOutput) {
    test::ScratchDirectory scratch;
    const std::string original = test::everyByte(4 << 20);
    writeFile("dst", "old");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* tail : {"/S big.bin /pw/", "/S big.bin dst /pw/"}) {
            writeFile("big.bin", original);
            int reader = -1;
            const pid_t pid = startStalledJob(tail, reader);
            ASSERT_GT(pid, 0);
            // Wait until the pass is under way.
            EXPECT_TRUE(test::waitUntilReading(pid, "big.bin"));
            kill(pid, signal);
            int status = 0;
            waitpid(pid, &status, 0);
            close(reader);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << tail << " status " << status;
            EXPECT_EQ(readFile("big.bin"), original);
            EXPECT_EQ(readFile("dst"), "old");
            EXPECT_TRUE(noTemporaryFileIn(".")) << tail;
        }
    }
}

// A signal the program was started with ignored (nohup) stays ignored
// through a run, and the others still end it cleanly: the ignored one sent
// first changes nothing, the one after ends the run and removes its output.
TEST(FaultRuns, ASignalIgnoredAtStartStaysIgnored) {
    test::ScratchDirectory scratch;
    const std::string original = test::everyByte(4 << 20);
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM}) {
        const int ending = ignored == SIGTERM ? SIGHUP : SIGTERM;
        writeFile("big.bin", original);
        struct sigaction ignore {};
        struct sigaction before {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ASSERT_EQ(sigaction(ignored, &ignore, &before), 0);
        int reader = -1;
        const pid_t pid = startStalledJob("/S big.bin /pw/", reader);
        ASSERT_EQ(sigaction(ignored, &before, nullptr), 0);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (noTemporaryFileIn(".") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, ignored);
        kill(pid, ending);
        // Signals held back by mistake would leave the run to fail its
        // write once the reader is gone, not to end by the signal.
        close(reader);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending)
            << strsignal(ignored) << " ignored, status " << status;
        EXPECT_EQ(readFile("big.bin"), original);
        EXPECT_TRUE(noTemporaryFileIn("."));
    }
}

TEST(FaultRuns, KillAtRandomMomentsOfAnOverwriteNeverLeavesAMixedSource) {
    test::ScratchDirectory scratch;
    const std::string original = test::everyByte(3 << 20);
    const std::string scrambled = test::referenceTransform(original, Direction::Scramble, "pw");
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicroseconds(0, 60000);
    for (int round = 0; round < 24; ++round) {
        writeFile("src.bin", original);
        const pid_t pid = test::startQuolt("/S src.bin /pw/");
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string now = readFile("src.bin");
        EXPECT_TRUE(now == original || now == scrambled) << "round " << round;
        // A stale temporary file of a killed run is left for the next run,
        // which makes it afresh while it is marked as an output under way.
        // Killed in the moment after it lost the mark, it holds the whole
        // result (the source still old); killed in the moment after the
        // exchange that gave the source the result, the source's old bytes.
        // Either stays for the user.
        if (fs::exists("QUOLT.FM0") && (statusOf("QUOLT.FM0").st_mode & S_ISVTX) == 0) {
            const std::string left = readFile("QUOLT.FM0");
            EXPECT_TRUE((left == scrambled && now == original) ||
                        (left == original && now == scrambled))
                << "round " << round << ": " << left.size() << " bytes left, the old ones "
                << (left == original) << ", the source old " << (now == original);
            fs::remove("QUOLT.FM0");
        }
    }
    writeFile("src.bin", original);
    const RunResult run = test::runQuolt({"/S src.bin /pw/"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(readFile("src.bin") == scrambled);
    EXPECT_TRUE(noTemporaryFileIn("."));
}

// Interrupts at random moments of an overwrite of a file on another file
// system: the source holds either bytes, and nothing is left behind in
// either directory.
TEST(FaultRuns, InterruptedCopyToAnotherFileSystemLeavesNothingBehind) {
    test::ScratchDirectory scratch;
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const fs::path elsewhere =
        fs::path("/dev/shm") / joined({"quolt-interrupt-", std::to_string(getpid())});
    fs::create_directories(elsewhere);
    const std::string original = test::everyByte(3 << 20);
    const std::string scrambled = test::referenceTransform(original, Direction::Scramble, "pw");
    std::string dosName = (elsewhere / "far.bin").string();
    for (char& c : dosName) {
        c = c == '/' ? '\\' : c;
    }
    const std::string tail = joined({"/S ", dosName, " /pw/"});
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> delayMicroseconds(0, 40000);
    for (int round = 0; round < 16; ++round) {
        writeFile(elsewhere / "far.bin", original);
        const pid_t pid = test::startQuolt(tail);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string now = readFile(elsewhere / "far.bin");
        EXPECT_TRUE(now == original || now == scrambled) << "round " << round;
        EXPECT_TRUE(noTemporaryFileIn(".")) << "round " << round;
        EXPECT_TRUE(noTemporaryFileIn(elsewhere)) << "round " << round;
    }
    fs::remove_all(elsewhere);
}

// Interrupts at random moments of an overwrite that copies the result into
// a source with another hard link: the source holds either bytes, or the
// copy broke off, the complete result is in the temporary file and the run
// said so.
TEST(FaultRuns, InterruptedCopyIntoTheSourceKeepsTheResultAndSaysSo) {
    test::ScratchDirectory scratch;
    const std::string original = test::everyByte(3 << 20);
    const std::string scrambled = test::referenceTransform(original, Direction::Scramble, "pw");
    std::mt19937 random(777);
    std::uniform_int_distribution<int> delayMicroseconds(0, 40000);
    for (int round = 0; round < 16; ++round) {
        fs::remove("link");
        writeFile("src", original);
        fs::create_hard_link("src", "link");
        const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t pid = test::startQuolt("/S src /pw/", -1, err);
        close(err);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string now = readFile("src");
        EXPECT_TRUE(readFile("link") == now) << "round " << round;
        // Left behind only by a copy that had begun: then it holds the
        // complete result, and the run said so.
        const bool resultKept = !noTemporaryFileIn(".");
        if (resultKept) {
            EXPECT_TRUE(readFile("QUOLT.FM0") == scrambled) << "round " << round;
            EXPECT_NE(readFile("err.txt").find("the complete result is in QUOLT.FM0"),
                      std::string::npos)
                << "round " << round;
            fs::remove("QUOLT.FM0");
        }
        EXPECT_TRUE(now == original || now == scrambled || resultKept) << "round " << round;
        fs::remove("err.txt");
    }
}

// The exit status of a process started in the background, once it ends.
int exitStatusOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same once it ends by itself within a generous deadline; -1 when it
// does not (it is then still running).
int exitStatusWithinDeadline(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

// A job of either command line on one file, started in the background.
// (an old command line is its one tail; a Linux one takes the password
// from PW; the menu its keys, its screen going to menu.out).
struct BackgroundJob {
    std::vector<std::string> arguments;
    std::string keys;  // standard input of a menu run
};

BackgroundJob oldJob(const std::string& tail) { return {{tail}, ""}; }
BackgroundJob linuxJob(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--password-env=PW");
    return {arguments, ""};
}
BackgroundJob menuJob(const std::string& keys) { return {{}, keys}; }

pid_t startJob(const BackgroundJob& job, int errorFd) {
    if (job.keys.empty()) {
        return test::startQuoltWith(job.arguments, {"PW=pw"}, -1, errorFd);
    }
    writeFile("menu.in", job.keys);
    const int in = open("menu.in", O_RDONLY | O_CLOEXEC);
    const int out = open("menu.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = test::startQuoltWith({}, {}, out, errorFd, in);
    close(in);
    close(out);
    return pid;
}

// Starts the job once prepare has set its files up and stops it (SIGSTOP)
// in the middle of reading file, as long as it takes to catch it there: a
// try where it read the whole file first is let go and made again. Returns
// the stopped process, or -1.
pid_t startStoppedWhileReading(const BackgroundJob& job, const fs::path& file, int errorFd,
                               const std::function<void()>& prepare) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        prepare();
        const auto length = static_cast<long long>(fs::file_size(file));
        const pid_t pid = startJob(job, errorFd);
        if (test::waitUntilReading(pid, file)) {
            kill(pid, SIGSTOP);
            if (test::stillReading(pid, file, length)) {
                return pid;
            }
            kill(pid, SIGCONT);
        }
        exitStatusOf(pid);
        if (errorFd >= 0) {
            EXPECT_EQ(ftruncate(errorFd, 0), 0);
        }
    }
    return -1;
}

int openForErrors(const char* name) {
    return open(name, O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
}

// A source that changes while it is being read (appended to in place, or
// replaced by a new version of the same length the way an editor saves) is
// left as it is now, the result removed, and the job says so.
TEST(FaultRuns, ASourceChangedDuringTheJobIsLeftAsItIsNow) {
    test::ScratchDirectory scratch;
    const std::string original = test::everyByte(32 << 20);
    std::string newVersion = original;
    newVersion[0] = static_cast<char>(newVersion[0] ^ 1);
    newVersion[newVersion.size() - 1] = static_cast<char>(newVersion.back() ^ 1);
    struct Case {
        const char* name;
        BackgroundJob job;
        bool append;         // else a new version renamed over it
        const char* output;  // a destination that must stay as it was; nullptr for none
    };
    const Case cases[] = {
        {"old command line in place, appended", oldJob("/S src /pw/"), true, nullptr},
        {"old command line in place, new version", oldJob("/S src /pw/"), false, nullptr},
        {"Linux command line in place, appended", linuxJob({"-s", "src"}), true, nullptr},
        {"Linux command line in place, new version", linuxJob({"-s", "src"}), false, nullptr},
        {"old command line to a destination, appended", oldJob("/S src dst /pw/"), true, "dst"},
        {"Linux command line to a destination, appended",
         linuxJob({"-s", "-f", "-o", "dst", "src"}), true, "dst"},
        {"Linux command line to standard output, appended", linuxJob({"-sc", "src"}), true,
         nullptr},
        // Scramble, the name, overwrite, the password, the job's key, exit.
        {"menu in place, new version", menuJob("1src\n\npw\nk0"), false, nullptr},
    };
    writeFile("src", original);
    writeFile("dst", "old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int err = openForErrors("err.txt");
        const pid_t pid = startStoppedWhileReading(c.job, "src", err, [&] {
            writeFile("src", original);
            writeFile("dst", "old");
        });
        ASSERT_GT(pid, 0);
        std::string expected;
        if (c.append) {
            std::ofstream("src", std::ios::binary | std::ios::app) << "a line appended\n";
            expected = original + "a line appended\n";
        } else {
            writeFile("src.new", newVersion);
            fs::rename("src.new", "src");
            expected = newVersion;
        }
        kill(pid, SIGCONT);
        const bool menu = !c.job.keys.empty();
        EXPECT_EQ(exitStatusOf(pid), menu ? 0 : 1);
        close(err);
        const std::string told = readFile(menu ? "menu.out" : "err.txt");
        const std::size_t line =
            told.find("The source changed during the job: it is left as it is");
        EXPECT_NE(line, std::string::npos) << told;
        if (menu) {
            EXPECT_NE(told.find("Press any key to continue...", line), std::string::npos);
            fs::remove("menu.in");
            fs::remove("menu.out");
        }
        EXPECT_TRUE(readFile("src") == expected);
        if (c.output != nullptr) {
            EXPECT_EQ(readFile(c.output), "old");
        }
        fs::remove("err.txt");
        EXPECT_TRUE(noTemporaryFileIn("."));
        writeFile("src", original);
        writeFile("dst", "old");
    }
}

// A change made to the source while a job is held at a system call, and
// what the source holds after it. The source's times are put in the past
// first, so that any write moves them.
struct SourceChange {
    const char* what;
    std::string (*make)(const fs::path& source);  // the bytes the source holds now
};

std::string flippedFirstByte(const fs::path& file) {
    std::string bytes = readFile(file);
    bytes[0] = static_cast<char>(bytes[0] ^ 1);
    return bytes;
}

void setModificationTime(const fs::path& file, const timespec& when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Waits, up to a deadline, until the file system gives a new file a later
// time than when.
void waitForClockPast(const timespec& when) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        fs::remove("clock.probe");
        writeFile("clock.probe", "");
        const timespec now = statusOf("clock.probe").st_ctim;
        if (now.tv_sec > when.tv_sec || (now.tv_sec == when.tv_sec && now.tv_nsec > when.tv_nsec)) {
            break;
        }
    }
    fs::remove("clock.probe");
}

const SourceChange APPENDED = {"appended", [](const fs::path& source) {
                                   std::ofstream(source, std::ios::binary | std::ios::app)
                                       << "a line appended\n";
                                   return readFile(source);
                               }};
const SourceChange SAVED_ANEW = {"a new version renamed over it", [](const fs::path& source) {
                                     const std::string bytes = flippedFirstByte(source);
                                     writeFile(fs::path(source) += ".new", bytes);
                                     fs::rename(fs::path(source) += ".new", source);
                                     return bytes;
                                 }};
std::string rewriteInPlace(const fs::path& source) {
    const std::string bytes = flippedFirstByte(source);
    const int fd = open(source.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(pwrite(fd, bytes.data(), 1, 0), 1);
    close(fd);
    return bytes;
}
const SourceChange REWRITTEN = {"rewritten in place, the same length", rewriteInPlace};
const SourceChange REWRITTEN_TIME_BACK = {"rewritten in place, its modification time put back",
                                          [](const fs::path& source) {
                                              const timespec before = statusOf(source).st_mtim;
                                              const std::string bytes = rewriteInPlace(source);
                                              setModificationTime(source, before);
                                              return bytes;
                                          }};
const SourceChange COPY_SAME_TIME = {
    "a copy of the same length and modification time renamed over it", [](const fs::path& source) {
        const std::string bytes = flippedFirstByte(source);
        const fs::path copy = fs::path(source) += ".new";
        writeFile(copy, bytes);
        setModificationTime(copy, statusOf(source).st_mtim);
        fs::rename(copy, source);
        return bytes;
    }};

// The system calls a job is held at: by name for strace, by number as
// /proc tells them.
struct HeldCall {
    std::vector<std::string> names;
    std::vector<long> numbers;
};

// The flush of the result.
const HeldCall FLUSH = {{"fsync"}, {SYS_fsync}};
// The rename that gives the result the source's name.
const HeldCall RENAME = {{"renameat", "renameat2"}, {SYS_renameat, SYS_renameat2}};

// A job held at a system call while the source is changed: the change
// stays, the result is gone, and the job says the source changed.
struct HeldChange {
    const char* what;
    std::vector<std::string> arguments;  // PW holds the password
    const HeldCall& held;
    const SourceChange& change;
    const char* source = "src";
    bool secondLink = false;  // the source has a second name, "link"
};

// Runs the case until the change landed while the job was held (on a
// loaded machine the job may have left the call first: tried again).
void expectChangeKept(const HeldChange& c) {
    SCOPED_TRACE(joined({c.what, ", ", c.change.what}));
    const timespec past{1500000000, 0};
    for (int attempt = 0; attempt < 5; ++attempt) {
        fs::remove("link");
        writeFile(c.source, BODIES.original);
        setModificationTime(c.source, past);
        if (c.secondLink) {
            fs::create_hard_link(c.source, "link");
        }
        const int err = openForErrors("err.txt");
        test::TracedJob job(c.arguments, c.held.names, "enter", err);
        close(err);
        const std::optional<test::InCall> held = job.waitUntilIn(c.held.numbers);
        ASSERT_TRUE(held) << readFile("err.txt");
        // A change in the same tick of the file system's clock as the
        // setup would give the source the change time it had.
        waitForClockPast(statusOf(c.source).st_ctim);
        const std::string expected = c.change.make(c.source);
        if (!job.stillIn(*held)) {
            job.endStatus();
            continue;
        }
        EXPECT_EQ(job.endStatus(), 1);
        EXPECT_NE(readFile("err.txt").find("The source changed during the job"), std::string::npos)
            << readFile("err.txt");
        EXPECT_TRUE(readFile(c.source) == expected);
        if (c.secondLink) {
            EXPECT_TRUE(readFile("link") == readFile(c.source));
        }
        EXPECT_TRUE(noTemporaryFileIn("."));
        EXPECT_TRUE(noTemporaryFileIn(fs::absolute(c.source).parent_path()));
        return;
    }
    ADD_FAILURE() << "the change never landed while the job was held";
}

const std::vector<std::string> OLD_IN_PLACE = {"/S src /pw/"};
const std::vector<std::string> LINUX_IN_PLACE = {"--password-env=PW", "-s", "src"};

// A change that lands while the result is flushed (a slow disk) is never
// overwritten: the source is looked at after the flush, just before its
// name is given to the result, on either command line, and before a result
// is copied into a source with a second link.
TEST(FaultRuns, AChangeWhileTheResultIsFlushedIsKept) {
    test::ScratchDirectory scratch;
    if (const std::string skip = test::tracingUnavailable(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    const HeldChange cases[] = {
        {"old command line", OLD_IN_PLACE, FLUSH, APPENDED},
        {"old command line", OLD_IN_PLACE, FLUSH, SAVED_ANEW},
        {"old command line", OLD_IN_PLACE, FLUSH, REWRITTEN_TIME_BACK},
        {"Linux command line", LINUX_IN_PLACE, FLUSH, APPENDED},
        {"Linux command line", LINUX_IN_PLACE, FLUSH, SAVED_ANEW},
        {"Linux command line", LINUX_IN_PLACE, FLUSH, REWRITTEN_TIME_BACK},
        {"old command line, a second link", OLD_IN_PLACE, FLUSH, APPENDED, "src", true},
        {"Linux command line, a second link", LINUX_IN_PLACE, FLUSH, REWRITTEN_TIME_BACK, "src",
         true},
    };
    for (const HeldChange& c : cases) {
        expectChangeKept(c);
    }
}

// A change that lands after the last look, as the result takes the name,
// is not swallowed by the rename: what comes out of the exchange is looked
// at, and put back when it is not the file read, unchanged.
TEST(FaultRuns, AChangeAsTheResultTakesTheNameIsKept) {
    test::ScratchDirectory scratch;
    if (const std::string skip = test::tracingUnavailable(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    const HeldChange cases[] = {
        {"old command line", OLD_IN_PLACE, RENAME, REWRITTEN},
        {"old command line", OLD_IN_PLACE, RENAME, COPY_SAME_TIME},
        {"Linux command line", LINUX_IN_PLACE, RENAME, REWRITTEN},
        {"Linux command line", LINUX_IN_PLACE, RENAME, COPY_SAME_TIME},
        {"Linux command line", LINUX_IN_PLACE, RENAME, SAVED_ANEW},
    };
    for (const HeldChange& c : cases) {
        expectChangeKept(c);
    }
}

// Killed in the moment after the exchange gave the source the result, a job
// leaves QUOLT.FM0 holding the source's old bytes: nothing is lost, and the
// next job keeps that file as a result of an earlier job.
TEST(FaultRuns, KilledJustAfterTheExchangeLeavesTheOldBytesAside) {
    test::ScratchDirectory scratch;
    if (const std::string skip = test::tracingUnavailable(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    const std::string original = test::everyByte(1 << 16);
    const std::string scrambled = test::referenceTransform(original, Direction::Scramble, "pw");
    writeFile("src", original);
    {
        test::TracedJob job(OLD_IN_PLACE, {"unlinkat"});
        ASSERT_TRUE(job.waitUntilIn({SYS_unlinkat}));
        ASSERT_TRUE(readFile("src") == scrambled);
        job.killJob();
    }
    EXPECT_TRUE(readFile("QUOLT.FM0") == original);
    const RunResult again = test::runQuolt(OLD_IN_PLACE);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("QUOLT.FM0 holds a result of an earlier job"), std::string::npos)
        << again.err;
    EXPECT_TRUE(readFile("src") == scrambled);
    EXPECT_TRUE(readFile("QUOLT.FM0") == original);
}

// A source on another file system is replaced by a copy made beside it:
// when the source changes while that copy is flushed, the copy goes too.
TEST(FaultRuns, AChangeWhileACopyOnAnotherFileSystemIsFlushedLeavesNoCopy) {
    test::ScratchDirectory scratch;
    if (const std::string skip = test::tracingUnavailable(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const fs::path elsewhere =
        fs::path("/dev/shm") / joined({"quolt-held-", std::to_string(getpid())});
    fs::create_directories(elsewhere);
    const std::string far = (elsewhere / "far.bin").string();
    std::string dosName = far;
    for (char& c : dosName) {
        c = c == '/' ? '\\' : c;
    }
    expectChangeKept({"old command line, another file system",
                      {joined({"/S ", dosName, " /pw/"})},
                      FLUSH,
                      APPENDED,
                      far.c_str()});
    fs::remove_all(elsewhere);
}

// A user-space file system mounted on "mounted", showing "real" (bindfs):
// it refuses renames that must not replace (and exchanges) with EINVAL, and
// has no unnamed files, as ntfs-3g. Unmounted when the object goes.
class UserSpaceMount {
  public:
    UserSpaceMount() {
        fs::create_directory("real");
        fs::create_directory("mounted");
        mounted_ = std::system(
                       "command -v bindfs >/dev/null && bindfs real mounted "
                       "2>/dev/null") == 0;
    }
    ~UserSpaceMount() {
        if (mounted_) {
            EXPECT_EQ(std::system("fusermount -u mounted 2>/dev/null || umount mounted"), 0);
        }
    }
    UserSpaceMount(const UserSpaceMount&) = delete;
    UserSpaceMount& operator=(const UserSpaceMount&) = delete;
    bool mounted() const { return mounted_; }

  private:
    bool mounted_ = false;
};

// Where a rename without replacing is refused, a new output is still made
// (by a link, which never replaces), in place jobs still replace their
// file, and nothing is left beside them.
TEST(FaultRuns, AFileSystemThatRefusesNoReplaceRenamesStillGetsItsOutputs) {
    test::ScratchDirectory scratch;
    const UserSpaceMount mount;
    if (!mount.mounted()) {
        GTEST_SKIP() << "needs bindfs and FUSE";
    }
    writeFile("mounted/src", BODIES.original);
    const auto linux = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--password-env=PW");
        return arguments;
    };
    RunResult run =
        test::runQuolt(linux({"-s", "-o", "mounted/new", "mounted/src"}), "", ".", {"PW=pw"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists("mounted/new") && readFile("mounted/new") == BODIES.scrambled);
    run = test::runQuolt(linux({"-s", "mounted/src"}), "", ".", {"PW=pw"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile("mounted/src") == BODIES.scrambled);
    run = test::runQuolt({"/U mounted\\src /pw/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile("mounted/src") == BODIES.original);
    EXPECT_TRUE(noTemporaryFileIn("mounted"));
}

// A file that appears at a new output's name while the job names its
// result (made by someone else meanwhile) is never replaced without -f,
// whether the file system can rename without replacing or not.
TEST(FaultRuns, AnOutputMadeMeanwhileIsNeverReplacedWithoutForce) {
    test::ScratchDirectory scratch;
    if (const std::string skip = test::tracingUnavailable(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    const UserSpaceMount mount;
    for (const std::string directory : {"real", "mounted"}) {
        if (directory == "mounted" && !mount.mounted()) {
            GTEST_SKIP() << "needs bindfs and FUSE";
        }
        SCOPED_TRACE(directory);
        const std::string output = directory + "/new";
        fs::remove(output);
        writeFile("src", BODIES.original);
        const int err = openForErrors("err.txt");
        test::TracedJob job({"--password-env=PW", "-s", "-o", output, "src"}, {"linkat"}, "enter",
                            err);
        close(err);
        // Held at the link that names the result: where the file system
        // refuses the rename without replacing, after that refusal.
        ASSERT_TRUE(job.waitUntilIn({SYS_linkat})) << readFile("err.txt");
        writeFile(output, "someone's");
        EXPECT_EQ(job.endStatus(), 1);
        EXPECT_NE(readFile("err.txt").find("exists (--force replaces it)"), std::string::npos)
            << readFile("err.txt");
        EXPECT_EQ(readFile(output), "someone's");
        EXPECT_TRUE(noTemporaryFileIn(directory));
    }
}

// The calls that give a result its name, held at their entry or exit.
struct NamingHold {
    std::vector<std::string> calls;
    const char* hold;
};
const NamingHold NAMING_HOLDS[] = {
    {{"linkat"}, "enter"},
    {{"linkat"}, "exit"},
    {{"renameat", "renameat2"}, "enter"},
    {{"renameat", "renameat2"}, "exit"},
};
const std::vector<long> NAMING_CALLS = {SYS_linkat, SYS_renameat, SYS_renameat2};

// The files a job left beside others in the working directory.
std::vector<std::string> leftBesideNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        if (entry.path().filename().string().starts_with(".quolt-")) {
            names.push_back(entry.path().string());
        }
    }
    return names;
}

// Their bytes.
std::vector<std::string> leftBeside() {
    std::vector<std::string> left;
    for (const std::string& name : leftBesideNames()) {
        left.push_back(readFile(name));
    }
    return left;
}

// A job killed (SIGKILL) as its result gets its name: a new output is
// linked straight to its name, so that nothing else is ever left.
TEST(FaultRuns, AJobKilledAsItsNewOutputIsNamedLeavesNothingElse) {
    test::ScratchDirectory scratch;
    if (const std::string skip = test::tracingUnavailable(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    writeFile("src", BODIES.original);
    for (const NamingHold& held : NAMING_HOLDS) {
        SCOPED_TRACE(joined({held.calls.front(), " ", held.hold}));
        fs::remove("new");
        test::TracedJob job({"--password-env=PW", "-s", "-o", "new", "src"}, held.calls, held.hold);
        if (job.waitUntilIn(NAMING_CALLS)) {
            job.killJob();
        }
        job.endStatus();
        EXPECT_TRUE(!fs::exists("new") || readFile("new") == BODIES.scrambled);
        EXPECT_TRUE(noTemporaryFileIn("."));
    }
}

// A file replaced in place is exchanged with its result through a name
// beside it: killed then, that name holds the complete result (before the
// exchange) or the old bytes (after it), and the file itself the other.
TEST(FaultRuns, AJobKilledAsItReplacesAFileLeavesAtMostItsOtherHalfBeside) {
    test::ScratchDirectory scratch;
    if (const std::string skip = test::tracingUnavailable(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    for (const NamingHold& held : NAMING_HOLDS) {
        SCOPED_TRACE(joined({held.calls.front(), " ", held.hold}));
        for (const std::string& name : leftBesideNames()) {
            fs::remove(name);
        }
        writeFile("src", BODIES.original);
        test::TracedJob job({"--password-env=PW", "-s", "src"}, held.calls, held.hold);
        ASSERT_TRUE(job.waitUntilIn(NAMING_CALLS));
        job.killJob();
        job.endStatus();
        const std::vector<std::string> left = leftBeside();
        const std::string now = readFile("src");
        ASSERT_LE(left.size(), 1U);
        if (left.empty()) {
            EXPECT_TRUE(now == BODIES.original || now == BODIES.scrambled);
        } else {
            EXPECT_TRUE((now == BODIES.original && left[0] == BODIES.scrambled) ||
                        (now == BODIES.scrambled && left[0] == BODIES.original));
        }
    }
}

// Two jobs on one file started together take turns: the second waits for
// the first, says so, and then works on the first one's result, whichever
// command lines they come from. Scrambling and unscrambling so gives the
// original back, both with status 0.
TEST(FaultRuns, TwoJobsOnOneFileTakeTurns) {
    test::ScratchDirectory scratch;
    // Text, which an unscrambled result is taken to be right as.
    std::string original;
    while (original.size() < (32U << 20)) {
        original += "Two jobs on one file take turns.\n";
    }
    struct Case {
        const char* name;
        BackgroundJob first;
        BackgroundJob second;
    };
    const Case cases[] = {
        {"old, old", oldJob("/S f /pw/"), oldJob("/U f /pw/")},
        {"Linux, Linux", linuxJob({"-s", "f"}), linuxJob({"-u", "f"})},
        {"Linux, old", linuxJob({"-s", "f"}), oldJob("/U f /pw/")},
        {"old, Linux", oldJob("/S f /pw/"), linuxJob({"-u", "f"})},
        {"menu, Linux", menuJob("1f\n\npw\nk0"), linuxJob({"-u", "f"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t first =
            startStoppedWhileReading(c.first, "f", -1, [&] { writeFile("f", original); });
        ASSERT_GT(first, 0);
        const int err = openForErrors("err.txt");
        const pid_t second = startJob(c.second, err);
        close(err);
        EXPECT_TRUE(test::waitForText("err.txt", "aiting for another Quolt job to finish with"));
        kill(first, SIGCONT);
        EXPECT_EQ(exitStatusOf(first), 0);
        EXPECT_EQ(exitStatusOf(second), 0) << readFile("err.txt");
        EXPECT_TRUE(readFile("f") == original);
        fs::remove("err.txt");
        fs::remove("menu.in");
        fs::remove("menu.out");
        EXPECT_TRUE(noTemporaryFileIn("."));
    }
}

// A file another job holds: one that only reads it goes on while others
// only read it too, one that replaces it waits for every other; a job that
// waits for its source holds no QUOLT.FM0 meanwhile, so that no two jobs
// ever wait for each other.
TEST(FaultRuns, AJobWaitsForItsSourceOnlyWhenOneOfThemReplacesIt) {
    test::ScratchDirectory scratch;
    struct Case {
        const char* name;
        int heldLock;  // as another job holds src
        BackgroundJob job;
        bool waits;
        const char* result;  // the file the result goes to
    };
    const Case cases[] = {
        {"a reader beside a reader", LOCK_SH, linuxJob({"-s", "-o", "dst", "src"}), false, "dst"},
        {"a reader beside a reader, old command line", LOCK_SH, oldJob("/S src dst /pw/"), false,
         "dst"},
        {"a reader waits for a replacer", LOCK_EX, linuxJob({"-s", "-o", "dst", "src"}), true,
         "dst"},
        {"a replacer waits for a reader", LOCK_SH, linuxJob({"-s", "src"}), true, "src"},
        {"a replacer waits for a reader, old command line", LOCK_SH, oldJob("/S src /pw/"), true,
         "src"},
        {"the menu waits for a replacer", LOCK_EX, menuJob("1src\n\npw\nk0"), true, "src"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("src", BODIES.original);
        const int holder = open("src", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(holder, c.heldLock), 0);
        const int err = openForErrors("err.txt");
        const pid_t pid = startJob(c.job, err);
        close(err);
        if (c.waits) {
            const char* told = c.job.keys.empty() ? "err.txt" : "menu.out";
            EXPECT_TRUE(test::waitForText(told, "aiting for another Quolt job to finish with"));
            EXPECT_EQ(readFile("src"), BODIES.original);
            // No temporary file is held while the job waits.
            const int temporary = open("QUOLT.FM0", O_RDONLY | O_CLOEXEC);
            if (temporary >= 0) {
                EXPECT_EQ(flock(temporary, LOCK_EX | LOCK_NB), 0);
                close(temporary);
            }
            close(holder);
            EXPECT_EQ(exitStatusOf(pid), 0);
        } else {
            const int status = exitStatusWithinDeadline(pid);
            close(holder);
            EXPECT_EQ(status, 0) << "it waited";
            if (status < 0) {
                exitStatusOf(pid);
            }
            EXPECT_EQ(readFile("err.txt"), "");
        }
        EXPECT_EQ(readFile(c.result), BODIES.scrambled);
        for (const char* name : {"dst", "err.txt", "menu.in", "menu.out"}) {
            fs::remove(name);
        }
        EXPECT_TRUE(noTemporaryFileIn("."));
    }
}

// A job killed (SIGKILL, which no program can catch) while it reads leaves
// no file beside its destination: that file has no name until it is
// complete.
TEST(FaultRuns, AKilledJobLeavesNoFileBesideItsDestination) {
    test::ScratchDirectory scratch;
    const std::string original = test::everyByte(32 << 20);
    const BackgroundJob jobs[] = {
        oldJob("/S src dst /pw/"),
        linuxJob({"-s", "-o", "dst", "src"}),
        linuxJob({"-s", "src"}),
    };
    for (const BackgroundJob& job : jobs) {
        SCOPED_TRACE(job.arguments.back());
        const pid_t pid =
            startStoppedWhileReading(job, "src", -1, [&] { writeFile("src", original); });
        ASSERT_GT(pid, 0);
        kill(pid, SIGKILL);
        EXPECT_EQ(exitStatusOf(pid), 128 + SIGKILL);
        EXPECT_TRUE(readFile("src") == original);
        EXPECT_FALSE(fs::exists("dst"));
        EXPECT_TRUE(noTemporaryFileIn("."));
    }
}

// A job killed while it copies its complete result into a source with a
// second hard link leaves the only complete result in QUOLT.FM0: the next
// job in that directory, on another file, leaves it there and says so.
TEST(FaultRuns, TheOnlyCompleteResultInTheTemporaryFileIsNeverEmptied) {
    test::ScratchDirectory scratch;
    const std::string original = test::everyByte(32 << 20);
    const std::string scrambled = test::referenceTransform(original, Direction::Scramble, "pw");
    bool caught = false;
    for (int attempt = 0; attempt < 50 && !caught; ++attempt) {
        fs::remove("link");
        fs::remove("QUOLT.FM0");
        writeFile("src", original);
        fs::create_hard_link("src", "link");
        const pid_t pid = test::startQuolt("/S src /pw/");
        // The copy into the source writes through a descriptor of its own.
        if (test::waitUntilWriting(pid, "src")) {
            kill(pid, SIGKILL);
        }
        exitStatusOf(pid);
        caught =
            fs::exists("QUOLT.FM0") && readFile("src") != original && readFile("src") != scrambled;
    }
    ASSERT_TRUE(caught) << "never killed in the middle of the copy";
    EXPECT_TRUE(readFile("QUOLT.FM0") == scrambled);
    writeFile("other", BODIES.original);
    const RunResult next = test::runQuolt({"/S other /pw/"});
    EXPECT_EQ(next.status, 1);
    EXPECT_EQ(next.err, "QUOLT.FM0 holds a result of an earlier job: rename or remove it\n");
    EXPECT_TRUE(readFile("QUOLT.FM0") == scrambled);
    EXPECT_EQ(readFile("other"), BODIES.original);
    // The way back: the result takes the source's name.
    fs::rename("QUOLT.FM0", "src");
    EXPECT_TRUE(readFile("src") == scrambled);
}

// A FUSE mount of the directory real at mnt that takes no change of mode,
// as ntfs-3g and other FUSE file systems do (bindfs --chmod-ignore, with
// any further bindfs options), unmounted at the end of the scope. skip
// says why there is none (no bindfs, no FUSE).
struct ModeDroppingMount {
    std::string skip;
    bool mounted = false;

    explicit ModeDroppingMount(const std::string& options) {
        if (std::system("command -v bindfs >/dev/null") != 0 ||
            access("/dev/fuse", R_OK | W_OK) != 0) {
            skip = "needs bindfs and /dev/fuse";
            return;
        }
        fs::create_directory("real");
        fs::create_directory("mnt");
        const std::string command =
            joined({"bindfs --chmod-ignore ", options, " real mnt 2>/dev/null"});
        mounted = std::system(command.c_str()) == 0;
        if (!mounted) {
            skip = "bindfs cannot mount here";
        }
    }
    ModeDroppingMount(const ModeDroppingMount&) = delete;
    ModeDroppingMount& operator=(const ModeDroppingMount&) = delete;
    ~ModeDroppingMount() {
        if (mounted) {
            const int unmounted = std::system(
                "fusermount3 -u mnt 2>/dev/null || fusermount -u mnt 2>/dev/null || umount mnt");
            EXPECT_EQ(unmounted, 0);
        }
    }
};

// Starts an overwrite of src (made with original) and kills it (SIGKILL) as
// soon as QUOLT.FM0 holds some of the result, as long as it takes to catch
// it there. True when QUOLT.FM0 is left with a part of the result.
bool killedWhileWritingTheTemporaryFile(const std::string& original) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        fs::remove("QUOLT.FM0");
        writeFile("src", original);
        const pid_t pid = startJob(oldJob("/S src /pw/"), -1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        std::error_code error;
        while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            if (fs::file_size("QUOLT.FM0", error) > 0 && !error) {
                kill(pid, SIGKILL);
                exitStatusOf(pid);
                const auto left = fs::file_size("QUOLT.FM0", error);
                if (!error && left > 0 && left < original.size()) {
                    return true;
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return false;
}

// Where the file system drops the sticky bit, an overwrite killed while it
// writes still leaves QUOLT.FM0 private and marked as incomplete: the next
// job makes it afresh instead of calling it a result. Where it keeps no
// extended attribute either (as FAT keeps none), nothing can mark it: the
// next job leaves it and says it may be incomplete.
TEST(FaultRuns, AKilledOverwriteWhereModesAreDroppedLeavesAMarkedPrivateFile) {
    struct Case {
        const char* options;  // of bindfs
        int nextStatus;
        const char* nextMessage;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"--xattr-none", 1,
         "QUOLT.FM0 holds bytes of an earlier job, complete or not: rename or remove it\n"},
    };
    const std::string original = test::everyByte(32 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        test::ScratchDirectory scratch;
        const ModeDroppingMount mount(c.options);
        if (!mount.skip.empty()) {
            GTEST_SKIP() << mount.skip;
        }
        fs::current_path("mnt");
        ASSERT_TRUE(killedWhileWritingTheTemporaryFile(original));
        EXPECT_TRUE(readFile("src") == original);
        EXPECT_EQ(statusOf("QUOLT.FM0").st_mode & 077, 0U) << "readable by other users";
        const auto leftLength = fs::file_size("QUOLT.FM0");
        writeFile("other", BODIES.original);
        const RunResult next = test::runQuolt({"/S other /pw/"});
        EXPECT_EQ(next.status, c.nextStatus) << next.err;
        EXPECT_EQ(next.err, c.nextMessage);
        if (c.nextStatus == 0) {
            EXPECT_TRUE(readFile("other") == BODIES.scrambled);
            EXPECT_TRUE(noTemporaryFileIn("."));
        } else {
            EXPECT_TRUE(readFile("other") == BODIES.original);
            EXPECT_EQ(fs::file_size("QUOLT.FM0"), leftLength);
            fs::remove("QUOLT.FM0");
        }
        fs::current_path("..");
    }
}

// Where the file system makes every new file readable by others and takes
// no change of mode, an overwrite does not write its result where they may
// read more than the source lets them: a private source is left as it was,
// the job refused; a source as open as every new file there is done.
TEST(FaultRuns, WhereNewFilesAreOpenToOthersOnlyAnOpenSourceIsOverwritten) {
    struct Case {
        const char* what;
        bool privateSource;
        int status;
    };
    const Case cases[] = {
        {"a source only its owner may read", true, 1},
        {"a source open to all, as every new file there", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDirectory scratch;
        const ModeDroppingMount mount("--create-with-perms=a+r");
        if (!mount.skip.empty()) {
            GTEST_SKIP() << mount.skip;
        }
        if (c.privateSource) {
            writeFile("real/src", BODIES.original);
            chmod("real/src", 0600);  // the mount shows the real file's mode
        }
        fs::current_path("mnt");
        if (!c.privateSource) {
            writeFile("src", BODIES.original);
        }
        const RunResult run = test::runQuolt({"/S src /pw/"});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find("destination"), std::string::npos) << run.err;
        }
        EXPECT_TRUE(readFile("src") == (c.status == 0 ? BODIES.scrambled : BODIES.original));
        EXPECT_TRUE(noTemporaryFileIn("."));
        fs::current_path("..");
    }
}

// A result set aside where the sticky bit cannot stick is still known as
// one a job told of: the next job writes over it.
TEST(FaultRuns, WhereModesAreDroppedAResultSetAsideIsWrittenOver) {
    test::ScratchDirectory scratch;
    const ModeDroppingMount mount("");
    if (!mount.skip.empty()) {
        GTEST_SKIP() << mount.skip;
    }
    writeFile("real/f1", BODIES.original);
    chmod("real/f1", 0444);  // the mount shows the real file's mode
    fs::current_path("mnt");
    const RunResult first = test::runQuolt({"/S f1 /pw/"});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(readFile("QUOLT.FM0"), BODIES.scrambled);
    writeFile("f2", BODIES.original);
    const RunResult second = test::runQuolt({"/S f2 /pw/"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readFile("f2"), BODIES.scrambled);
    EXPECT_EQ(readFile("f1"), BODIES.original);
    EXPECT_TRUE(noTemporaryFileIn("."));
    fs::current_path("..");
}

TEST(FaultRuns, SourceOnAnotherFileSystemIsReplacedKeepingItsMode) {
    test::ScratchDirectory scratch;
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const fs::path elsewhere =
        fs::path("/dev/shm") / joined({"quolt-fault-", std::to_string(getpid())});
    fs::create_directories(elsewhere);
    writeFile(elsewhere / "far.txt", BODIES.original);
    fs::create_hard_link(elsewhere / "far.txt", elsewhere / "second");
    writeFile(elsewhere / "alone.txt", BODIES.original);
    chmod((elsewhere / "alone.txt").c_str(), 0640);
    for (const char* name : {"far.txt", "alone.txt"}) {
        std::string dosName = (elsewhere / name).string();
        for (char& c : dosName) {
            c = c == '/' ? '\\' : c;
        }
        const RunResult run = test::runQuolt({joined({"/S ", dosName, " /pw/"})});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(elsewhere / name), BODIES.scrambled) << name;
    }
    EXPECT_EQ(readFile(elsewhere / "second"), BODIES.scrambled);
    EXPECT_EQ(statusOf(elsewhere / "alone.txt").st_mode & 07777, 0640U);
    EXPECT_TRUE(noTemporaryFileIn("."));
    EXPECT_TRUE(noTemporaryFileIn(elsewhere));
    fs::remove_all(elsewhere);
}

// The system calls a run makes that flush or rename, one a line, each
// descriptor with the path it stands for, written by strace; the reason to
// skip where strace cannot trace here.
std::string traceFlushesOf(RunSetup& run) {
    if (std::system("strace -o /dev/null true 2>/dev/null") != 0) {
        return "strace cannot trace here";
    }
    run.prefix = {
        "strace", "-f",        "-y", "-qq",
        "-o",     "trace.txt", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2,linkat"};
    return "";
}

// The quoted strings of a traced call, in order.
std::vector<std::string> quotedIn(const std::string& line) {
    std::vector<std::string> strings;
    for (std::size_t at = line.find('"'); at != std::string::npos;) {
        const std::size_t end = line.find('"', at + 1);
        if (end == std::string::npos) {
            break;
        }
        strings.push_back(line.substr(at + 1, end - at - 1));
        at = line.find('"', end + 1);
    }
    return strings;
}

// Every replace of an existing file is flushed like a durable rename: the
// new file before the rename that puts it in place, the directory after;
// a result copied into the file itself, that file once it is written.
TEST(FaultRuns, EveryReplaceIsFlushedBeforeItsRenameAndTheDirectoryAfter) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string stdinBytes;
        const char* target;  // the file replaced
        bool secondLink;     // the target has another hard link: copied into
    };
    const auto withPassword = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin() + 1, "--password-env=PW");
        return arguments;
    };
    // clang-format off
    const Case cases[] = {
        {"the old command line in place",         {"/S src /pw/"},                            "",                  "src", false},
        {"the new command line in place",         withPassword({"-s", "src"}),                "",                  "src", false},
        {"-f -o over an existing file",           withPassword({"-sf", "-o", "dst", "src"}),  "",                  "dst", false},
        {"the old command line's destination",    {"/S src dst /pw/"},                        "",                  "dst", false},
        {"the menu's overwrite",                  {},                                         "1src\n\npw\nk0",    "src", false},
        {"the menu's destination",                {},                                         "1src\ndst\npw\nk0", "dst", false},
        {"a destination with another hard link",  {"/S src dst /pw/"},                        "",                  "dst", true},
        {"the new command line into a hard link", withPassword({"-s", "src"}),                "",                  "src", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDirectory scratch;
        RunSetup run;
        if (const std::string skip = traceFlushesOf(run); !skip.empty()) {
            GTEST_SKIP() << skip;
        }
        run.stdinBytes = c.stdinBytes;
        run.environment = {"PW=pw"};
        if (sanitized()) {
            run.environment.emplace_back(
                "ASAN_OPTIONS=detect_leaks=0");  // no leak check under ptrace
        }
        writeFile("src", BODIES.original);
        writeFile("dst", "old");
        if (c.secondLink) {
            fs::create_hard_link(c.target, "second");
        }
        const RunResult result = test::runQuoltWith(c.arguments, run);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(c.target), BODIES.scrambled);
        const std::string directory = fs::canonical(".").string();
        const std::string trace = readFile("trace.txt");
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < trace.size();) {
            const std::size_t end = std::min(trace.find('\n', at), trace.size());
            lines.push_back(trace.substr(at, end - at));
            at = end + 1;
        }
        const auto flushOf = [&lines](const std::string& path, std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                if (lines[i].find("fsync(") != std::string::npos &&
                    lines[i].find(joined({"<", path, ">)"})) != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        const std::string targetPath = joined({directory, "/", c.target});
        if (c.secondLink) {
            EXPECT_TRUE(flushOf(targetPath, 0, lines.size())) << trace;
            continue;
        }
        std::size_t rename = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> names = quotedIn(lines[i]);
            if (lines[i].find("rename") != std::string::npos && names.size() == 2 &&
                names[1] == c.target && lines[i].find(") = 0") != std::string::npos) {
                rename = i;
            }
        }
        ASSERT_LT(rename, lines.size()) << trace;
        const std::string renamedName = quotedIn(lines[rename])[0];
        const std::string renamed = joined({directory, "/", renamedName});
        // The new file may have had no name until it was linked to the one
        // renamed: then its flush is that of the descriptor linked.
        std::string linkedFlush = "no link";
        for (std::size_t i = 0; i < rename; ++i) {
            const std::vector<std::string> names = quotedIn(lines[i]);
            if (lines[i].find("linkat(") == std::string::npos || names.empty() ||
                names.back() != renamedName) {
                continue;
            }
            const std::size_t call = lines[i].find("linkat(") + 7;
            const std::string descriptor =
                names.front().rfind("/proc/self/fd/", 0) == 0
                    ? names.front().substr(14)
                    : lines[i].substr(call, lines[i].find('<', call) - call);
            linkedFlush = joined({"fsync(", descriptor, "<"});
        }
        const bool linkedFlushed =
            std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(rename),
                        [&](const std::string& line) {
                            return line.find(linkedFlush) == 0 ||
                                   line.find(" " + linkedFlush) != std::string::npos;
                        });
        EXPECT_TRUE(flushOf(renamed, 0, rename) || linkedFlushed) << trace;
        EXPECT_TRUE(flushOf(directory, rename + 1, lines.size())) << trace;
    }
}

// Starts a Linux job whose file held (under the lock a job that replaces it
// takes) makes it wait, and returns once it says so; the test changes
// what it likes and then lets go of lockFd. -1 when the job never waited.
pid_t startWaitingFor(const char* held, std::vector<std::string> arguments, int errorFd,
                      int& lockFd) {
    lockFd = open(held, O_RDONLY | O_CLOEXEC);
    if (lockFd < 0 || flock(lockFd, LOCK_EX) != 0) {
        return -1;
    }
    const pid_t pid = startJob(linuxJob(std::move(arguments)), errorFd);
    if (!test::waitForText("err.txt", "waiting for another Quolt job to finish with it")) {
        close(lockFd);
        exitStatusOf(pid);
        return -1;
    }
    return pid;
}

// A tree changed while -r works in it: a directory or file replaced by a
// link to another place is passed over with a notice, never followed, and a
// directory moved away while its files are done is still the one they are
// done in. The other place
// (a directory only root may enter, say) keeps every byte.
TEST(FaultRuns, ATreeChangedUnderRecursiveLeadsNowhereElse) {
    struct Case {
        const char* name;
        const char* held;                  // the file the job waits for
        std::function<void()> change;      // made while it waits
        std::vector<const char*> results;  // the files that must hold a result
        const char* told;                  // standard error, exactly
        int status;
    };
    const Case cases[] = {
        {"a directory and a file swapped for links before they are reached",
         "t/a",
         [] {
             fs::rename("t/sub", "moved");
             fs::create_symlink("../victim", "t/sub");
             fs::remove("t/b");
             fs::create_symlink("../victim/b", "t/b");
         },
         {"t/a"},
         "quolt: t/a: waiting for another Quolt job to finish with it\n"
         "quolt: t/a: scrambled\n"
         "quolt: t/b: a symbolic link now: not followed\n"
         "quolt: t/sub: a symbolic link now: not followed\n",
         1},
        {"the directory under way moved away and a link put in its place",
         "t/sub/a",
         [] {
             fs::rename("t/sub", "moved");
             fs::create_symlink("../victim", "t/sub");
         },
         {"t/a", "t/b", "moved/a", "moved/b"},
         "quolt: t/a: scrambled\n"
         "quolt: t/b: scrambled\n"
         "quolt: t/sub/a: waiting for another Quolt job to finish with it\n"
         "quolt: t/sub/a: scrambled\n"
         "quolt: t/sub/b: scrambled\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory scratch;
        fs::create_directories("t/sub");
        fs::create_directory("victim");
        for (const char* name : {"t/a", "t/b", "t/sub/a", "t/sub/b"}) {
            writeFile(name, BODIES.original);
        }
        writeFile("victim/a", BODIES.original);
        writeFile("victim/b", BODIES.original);
        const int err = openForErrors("err.txt");
        int lock = -1;
        const pid_t pid = startWaitingFor(c.held, {"-srv", "t"}, err, lock);
        close(err);
        ASSERT_GT(pid, 0) << readFile("err.txt");
        c.change();
        close(lock);
        EXPECT_EQ(exitStatusOf(pid), c.status) << readFile("err.txt");
        EXPECT_EQ(readFile("err.txt"), c.told);
        EXPECT_TRUE(readFile("victim/a") == BODIES.original);
        EXPECT_TRUE(readFile("victim/b") == BODIES.original);
        for (const char* name : c.results) {
            EXPECT_TRUE(readFile(name) == BODIES.scrambled) << name;
        }
        EXPECT_TRUE(fs::is_symlink("t/sub"));
        EXPECT_TRUE(noTemporaryFileIn("victim"));
        EXPECT_TRUE(noTemporaryFileIn("moved"));
    }
}

// A file replaced by its result frees its old inode number, which the
// system may give the next new file at once: a file saved afresh meanwhile
// is a file of its own, done, never "the same file as" the one replaced.
TEST(FaultRuns, ANewFileGivenAFreedNumberIsNotTakenForOneDone) {
    test::ScratchDirectory scratch;
    const std::string own = "b's own bytes, saved while the run went on\n";
    // Rounds until the system has given the freed number again a few times
    // (other processes may take it first).
    int reused = 0;
    for (int round = 0; round < 60 && reused < 3; ++round) {
        SCOPED_TRACE(round);
        writeFile("a", BODIES.original);
        writeFile("c", BODIES.original);
        writeFile("b", "b as it was when the run began\n");  // every FILE is there at start
        const ino_t freed = statusOf("a").st_ino;
        const int err = openForErrors("err.txt");
        int lock = -1;
        const pid_t pid = startWaitingFor("c", {"-s", "a", "c", "b"}, err, lock);
        close(err);
        ASSERT_GT(pid, 0) << readFile("err.txt");
        // a is done: its old number is free now. b is saved afresh, as an
        // editor saves it: a new file under its name.
        fs::remove("b");
        writeFile("b", own);
        reused += statusOf("b").st_ino == freed ? 1 : 0;
        close(lock);
        EXPECT_EQ(exitStatusOf(pid), 0) << readFile("err.txt");
        EXPECT_EQ(readFile("err.txt"),
                  "quolt: c: waiting for another Quolt job to finish with it\n");
        EXPECT_TRUE(readFile("b") == test::referenceTransform(own, Direction::Scramble, "pw"));
        EXPECT_TRUE(readFile("a") == BODIES.scrambled);
    }
    if (reused == 0) {
        GTEST_SKIP() << "this file system never gave a freed inode number again at once";
    }
}

// A job in another PID namespace (a container) keeps its files beside
// others while it lives: the process number in an older job's file name
// means nothing outside its namespace, and a job's own file is held under
// its lock, which any namespace sees.
TEST(FaultRuns, AJobOfAnotherPidNamespaceKeepsItsFilesBesideOthers) {
    constexpr pid_t INNER = 40000;  // the holder's number inside its namespace
    if (geteuid() != 0 || kill(INNER, 0) == 0 || errno != ESRCH ||
        std::system("command -v unshare flock >/dev/null") != 0) {
        GTEST_SKIP() << "needs root, unshare and flock, and no process " << INNER << " here";
    }
    test::ScratchDirectory scratch;
    writeFile("src", BODIES.original);
    const std::string old = joined({".quolt-", std::to_string(INNER), "-1-0"});
    const std::string own = ".quolt-part-0000000000000abc";
    writeFile(old, "under way");
    writeFile(own, "under way");
    chmod(own.c_str(), 01600);
    // The holder takes the number INNER in a namespace of its own and holds
    // both files as their jobs would, until it is killed with the namespace.
    writeFile("holder.sh", joined({"echo ", std::to_string(INNER - 1),
                                   " > /proc/sys/kernel/ns_last_pid || exit 77\n"
                                   "flock -x ",
                                   old, " flock -x ", own,
                                   " sh -c 'echo > held; exec sleep 600' &\n"
                                   "wait\n"}));
    // Killed, and its namespace with it, however the test ends.
    struct Holder {
        pid_t pid = fork();
        ~Holder() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } running;
    const pid_t holder = running.pid;
    if (holder == 0) {
        execlp("unshare", "unshare", "-p", "-f", "--kill-child", "--mount-proc", "sh", "holder.sh",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int ended = 0;
    while (!fs::exists("held") && waitpid(holder, &ended, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!fs::exists("held")) {
        GTEST_SKIP() << "no second PID namespace here";
    }
    const RunResult run = test::runQuoltWith({"/S src dst /pw/"}, RunSetup{});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile("dst") == BODIES.scrambled);
    EXPECT_TRUE(fs::exists(old) && readFile(old) == "under way");
    EXPECT_TRUE(fs::exists(own) && readFile(own) == "under way");
}

}  // namespace
}  // namespace quolt
