// Faults around a job that a row of the fault table cannot show: many jobs at
// once, a held temporary file, any depth, a memory limit, and signals at
// random moments of a pass and of a replace. Whatever happens, a file holds
// either its old bytes or the complete result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/engine_jobs.h"
#include "support/fault_fixtures.h"
#include "support/test_support.h"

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
            // Wait until the output exists, that is the pass is under way.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (noTemporaryFileIn(".") && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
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
        // which must make it afresh.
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
    run.prefix = {"strace", "-f",        "-y", "-qq",
                  "-o",     "trace.txt", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2"};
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
        const std::string renamed = joined({directory, "/", quotedIn(lines[rename])[0]});
        EXPECT_TRUE(flushOf(renamed, 0, rename)) << trace;
        EXPECT_TRUE(flushOf(directory, rename + 1, lines.size())) << trace;
    }
}

}  // namespace
}  // namespace quolt
