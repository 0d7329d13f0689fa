// Faults around a command-line job, run against the real program: whatever
// happens, the source holds either its original bytes or the complete
// result, the exit status and the message say what happened, and no
// temporary file outlives a finished run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runQuolt;
using test::writeFile;

// A fixed body of bytes and its scrambled form under the password "pw",
// made once by the program itself into a named destination.
struct Fixture {
    std::string original;
    std::string scrambled;
};

// Works in the current directory, so the caller needs its ScratchDirectory first. Both fixture
// files are removed again, and a test can compare any later output with scrambled because the same
// bytes under the same password must give the same result.
Fixture makeFixture(std::size_t length) {
    Fixture f;
    f.original = test::everyByte(length);
    // Every seventh byte becomes a letter that moves on with the position: index 0 gives 'a', 7
    // gives 'h', 14 gives 'o', and 28 wraps round to 'c' (28 % 26 is 2).
    for (std::size_t i = 0; i < length; i += 7) {
        f.original[i] = static_cast<char>('a' + i % 26);
    }
    writeFile("fixture.src", f.original);
    const auto run = runQuolt({"/S fixture.src fixture.out /pw/"});
    EXPECT_EQ(run.status, 0) << run.err;
    f.scrambled = readFile("FIXTURE.OUT");  // names are stored upper-cased
    fs::remove("fixture.src");
    fs::remove("FIXTURE.OUT");
    EXPECT_EQ(f.scrambled.size(), f.original.size());
    EXPECT_NE(f.scrambled, f.original);
    return f;
}

// Looks at the names directly in dir, not in its subdirectories. Names are compared in lower case,
// so QUOLT.FM0 matches as a prefix, while ".quolt" counts anywhere in a name.
bool anyTemporaryFileIn(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) {
            // The cast to unsigned char matters: std::tolower is undefined for a negative char,
            // which a name with bytes above 127 can hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (name.rfind("quolt.fm0", 0) == 0 || name.find(".quolt") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One line on standard error that says why.
void expectOneLineMessage(const std::string& err) {
    // Stops this helper before back() is called on an empty string, which is undefined. The
    // calling test still goes on.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n');
    // The first line end must also be the last character: "no\n" has size 3 and its line end at 2,
    // while a second line would put the first one earlier.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST(FaultMatrix, FullDiskLeavesTheSourceAndNoOutput) {
    test::ScratchDirectory scratch;
    const Fixture f = makeFixture(4096);
    writeFile("src.txt", f.original);
    // /dev/full as the destination: every write fails with "no space".
    auto run = runQuolt({"/S src.txt \\dev\\full /pw/"});
    EXPECT_EQ(run.status, 1);
    expectOneLineMessage(run.err);
    EXPECT_EQ(readFile("src.txt"), f.original);
    EXPECT_TRUE(fs::exists("/dev/full"));  // a device is never removed
    // A file-size limit during an overwrite: the temporary file cannot grow.
    const std::string command = "ulimit -f 2 && exec " + test::quoltBinary() + " '/S src.txt /pw/'";
    // The limit is set in the inner shell, so the test process keeps its own. Two blocks are 1024
    // or 2048 bytes, depending on the shell's unit, and either is less than the 4096 bytes of the
    // result.
    const int status = std::system(("sh -c \"" + command + "\" >/dev/null 2>err.txt").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "killed by a signal: SIGXFSZ must not end the run";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    expectOneLineMessage(readFile("err.txt"));
    EXPECT_EQ(readFile("src.txt"), f.original);
    fs::remove("err.txt");
    EXPECT_FALSE(anyTemporaryFileIn("."));
}

TEST(FaultMatrix, ReadOnlySourceIsNotReplacedAndTheUserIsTold) {
    test::ScratchDirectory scratch;
    const Fixture f = makeFixture(1000);
    writeFile("ro.txt", f.original);
    fs::permissions("ro.txt", fs::perms::owner_read | fs::perms::group_read);
    const auto run = runQuolt({"/S ro.txt /pw/"});
    EXPECT_EQ(run.status, 1);
    expectOneLineMessage(run.err);
    EXPECT_EQ(readFile("ro.txt"), f.original);
    // The result is kept in the temporary file for the user.
    EXPECT_EQ(readFile("QUOLT.FM0"), f.scrambled);
}

TEST(FaultMatrix, SourceOnAnotherFileSystemIsReplacedInPlace) {
    test::ScratchDirectory scratch;
    const Fixture f = makeFixture(70000);
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    // The process number keeps test processes running at the same time out of each other's
    // directory.
    const fs::path elsewhere = fs::path("/dev/shm") / ("quolt-fault-" + std::to_string(getpid()));
    fs::create_directories(elsewhere);
    writeFile(elsewhere / "far.txt", f.original);
    fs::permissions(elsewhere / "far.txt", fs::perms(0640));
    std::string name = (elsewhere / "far.txt").string();
    // A slash starts an option on this command line, so the path is given with backslashes:
    // /dev/shm becomes \dev\shm.
    for (char& c : name) {
        c = c == '/' ? '\\' : c;
    }
    const auto run = runQuolt({"/S " + name + " /pw/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(elsewhere / "far.txt"), f.scrambled);
    EXPECT_EQ(fs::status(elsewhere / "far.txt").permissions() & fs::perms::all, fs::perms(0640));
    // A rename cannot cross file systems, so a replacement may need a file on either side. Neither
    // directory may keep one.
    EXPECT_FALSE(anyTemporaryFileIn("."));
    EXPECT_FALSE(anyTemporaryFileIn(elsewhere));
    // This directory lies outside the scratch directory and has to be removed here.
    fs::remove_all(elsewhere);
}

// Both names lead to one file, so opening the destination with truncation would empty the source
// before it was read. The result has to be complete elsewhere first.
TEST(FaultMatrix, DestinationAliasingTheSourceOverwritesThroughTheTemporaryFile) {
    test::ScratchDirectory scratch;
    const Fixture f = makeFixture(5000);
    for (const bool symbolic : {true, false}) {
        writeFile("real.txt", f.original);
        // Creating a link fails when the name is taken, so the symbolic link of the first round
        // must go before the hard link is made. Removing it leaves real.txt alone, and a missing
        // name is no error.
        fs::remove("alias.txt");
        if (symbolic) {
            fs::create_symlink("real.txt", "alias.txt");
        } else {
            fs::create_hard_link("real.txt", "alias.txt");
        }
        const auto run = runQuolt({"/S real.txt alias.txt /pw/"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile("real.txt"), f.scrambled) << (symbolic ? "symlink" : "hard link");
        EXPECT_EQ(fs::is_symlink("alias.txt"), symbolic);
        EXPECT_FALSE(anyTemporaryFileIn("."));
    }
}

TEST(FaultMatrix, SourceThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    test::ScratchDirectory scratch;
    const Fixture f = makeFixture(3000);
    fs::create_directory("data");
    writeFile("data/target.txt", f.original);
    fs::create_symlink("data/target.txt", "link.txt");
    const auto run = runQuolt({"/S link.txt /pw/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(readFile("data/target.txt"), f.scrambled);
    EXPECT_FALSE(anyTemporaryFileIn("."));
    EXPECT_FALSE(anyTemporaryFileIn("data"));
}

TEST(FaultMatrix, SymbolicLinkPlantedAsTheTemporaryFileIsNotFollowed) {
    test::ScratchDirectory scratch;
    const Fixture f = makeFixture(2000);
    writeFile("src.txt", f.original);
    writeFile("victim.txt", "precious");
    fs::create_symlink("victim.txt", "QUOLT.FM0");
    const auto run = runQuolt({"/S src.txt /pw/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile("victim.txt"), "precious");
    EXPECT_EQ(readFile("src.txt"), f.scrambled);
    // symlink_status looks at the name itself, so a link left behind would count even if its
    // target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status("QUOLT.FM0")));
}

TEST(FaultMatrix, PatternAsTheSourcePassesTheTestButIsNeverOpened) {
    test::ScratchDirectory scratch;
    // This file matches the pattern, so a program that expanded the pattern would change it.
    writeFile("s1.txt", "one");
    const auto run = runQuolt({"/S s*.txt /pw/"});
    EXPECT_EQ(run.status, 1);
    expectOneLineMessage(run.err);
    EXPECT_EQ(readFile("s1.txt"), "one");
    EXPECT_FALSE(anyTemporaryFileIn("."));
}

// Starts the program with standard output on a pipe nobody reads, so that
// the pass stops at its echo and can be caught in the middle.
pid_t startStalledJob(const std::string& tail, int& pipeReadEnd) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        // The child gives up its copy of the read end, so the test holds the only one and decides
        // when the pipe loses its reader.
        close(out[0]);
        close(out[1]);
        execl(test::quoltBinary().c_str(), "quolt", tail.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child without running the test program's
        // exit handlers a second time.
        _exit(127);
    }
    close(out[1]);
    // The caller must close this end, but only after the process has ended: a pipe without a
    // reader makes the write fail instead of block.
    pipeReadEnd = out[0];
    return pid;
}

TEST(FaultMatrix, InterruptDuringAPassRemovesTheIncompleteOutput) {
    test::ScratchDirectory scratch;
    const std::string original = test::everyByte(4 << 20);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* tail : {"/S big.bin /pw/", "/S big.bin out.bin /pw/"}) {
            writeFile("big.bin", original);
            int reader = -1;
            const pid_t pid = startStalledJob(tail, reader);
            // A pid of -1 must not get as far as kill, which would then signal every process this
            // user may signal.
            ASSERT_GT(pid, 0);
            // Wait until the output exists, that is the pass is under way.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The overwrite creates QUOLT.FM0 and the named destination appears upper-cased as
            // OUT.BIN, so one loop serves both command lines. After 20 seconds it gives up waiting
            // and the signal is sent anyway.
            while (!fs::exists("QUOLT.FM0") && !fs::exists("OUT.BIN") &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(pid, signal);
            int status = 0;
            waitpid(pid, &status, 0);
            close(reader);
            // The run must die by the signal itself, not exit with a status, so that whoever
            // started it can tell it was interrupted.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << tail << " status " << status;
            EXPECT_EQ(readFile("big.bin"), original);
            EXPECT_FALSE(fs::exists("QUOLT.FM0")) << tail;
            EXPECT_FALSE(fs::exists("OUT.BIN")) << tail;
        }
    }
}

// SIGKILL cannot be caught, so no cleanup runs. Only the order in which the program writes and
// replaces files can keep the source whole.
TEST(FaultMatrix, KillAtRandomMomentsOfAnOverwriteNeverLeavesAMixedSource) {
    test::ScratchDirectory scratch;
    const Fixture f = makeFixture(3 << 20);
    // A fixed seed repeats the same delays, from 0 to 60 milliseconds, though the point a run has
    // reached by then still varies.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicroseconds(0, 60000);
    int sawOriginal = 0, sawResult = 0;
    for (int round = 0; round < 24; ++round) {
        writeFile("src.bin", f.original);
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            // Here the echo goes to /dev/null and does not stall, so a run can get as far as
            // replacing the source.
            dup2(null, 1);
            dup2(null, 2);
            execl(test::quoltBinary().c_str(), "quolt", "/S src.bin /pw/",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        kill(pid, SIGKILL);
        int status = 0;
        // Until this call a finished child keeps its process number, so a kill that comes too late
        // hits no other process.
        waitpid(pid, &status, 0);
        const std::string now = readFile("src.bin");
        if (now == f.original) {
            ++sawOriginal;
        } else if (now == f.scrambled) {
            ++sawResult;
        } else {
            ADD_FAILURE() << "round " << round << ": the source holds neither";
        }
        // A stale temporary file of a killed run is left for the next run,
        // which must replace it.
    }
    // Either count may be zero, as a fast or slow machine can see just one of the two outcomes.
    EXPECT_EQ(sawOriginal + sawResult, 24);
    // A finished run after all this leaves no temporary file.
    writeFile("src.bin", f.original);
    const auto run = runQuolt({"/S src.bin /pw/"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile("src.bin"), f.scrambled);
    EXPECT_FALSE(anyTemporaryFileIn("."));
}

}  // namespace
}  // namespace quolt
