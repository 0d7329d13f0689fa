// The overwrite and failure mends: the source is replaced only by a complete
// result, atomically, with its permission bits, and a failed pass leaves it
// untouched and removes its incomplete output.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "keyboard.h"
#include "pass_runner.h"
#include "program_state.h"
#include "screen.h"
#include "support/engine_jobs.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::referenceTransform;
using test::runCommandLineJob;
using test::writeFile;

const std::string ORIGINAL = test::everyByte(5000);

fs::perms permissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
}

// No temporary file, nor a copy made beside a source, is left in dir.
bool noTemporaryFileIn(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "QUOLT.FM0" || name.rfind(".quolt-", 0) == 0) {
            return false;
        }
    }
    return true;
}

TEST(ReplaceSource, OverwriteKeepsPermissionsAndLeavesNoTemporaryFile) {
    test::ScratchDirectory scratch;
    writeFile("src.txt", ORIGINAL);
    fs::permissions("src.txt", fs::perms(0640));
    // The temporary file is readable by its owner only until it takes the
    // source's place.
    ProgramState& state = programState;
    state.commandLineMode = 1;
    state.sourceName = "SRC.TXT";
    state.destName = TEMP_FILE_NAME;
    state.tempPending = 1;
    state.password1 = "pw";
    runSinglePass(Direction::Scramble, Entry::CommandLine);
    ASSERT_EQ(state.tempPending, 1);
    EXPECT_EQ(permissionsOf("QUOLT.FM0"), fs::perms(0600));
    EXPECT_EQ(readFile("src.txt"), ORIGINAL);
    replaceSourceWithTemp();
    EXPECT_EQ(state.tempPending, 0);
    EXPECT_EQ(readFile("src.txt"), referenceTransform(ORIGINAL, Direction::Scramble, "pw"));
    EXPECT_EQ(permissionsOf("src.txt"), fs::perms(0640));
    EXPECT_TRUE(noTemporaryFileIn("."));
    EXPECT_EQ(state.exitStatus, 0);
}

TEST(ReplaceSource, OnlyACompleteResultTakesTheSourcesPlace) {
    test::ScratchDirectory scratch;
    // A temporary file that is missing, short, or a link is never used.
    for (const std::string& temp :
         {std::string("missing"), std::string("short"), std::string("link")}) {
        SCOPED_TRACE(temp);
        writeFile("src.txt", ORIGINAL);
        fs::remove("QUOLT.FM0");
        if (temp == "short") {
            writeFile("QUOLT.FM0", ORIGINAL.substr(1));
        } else if (temp == "link") {
            writeFile("other.txt", std::string(ORIGINAL.size(), 'x'));
            fs::create_symlink("other.txt", "QUOLT.FM0");
        }
        resetProgramState();
        programState.commandLineMode = 1;
        programState.sourceName = "SRC.TXT";
        programState.tempPending = 1;
        replaceSourceWithTemp();
        EXPECT_EQ(readFile("src.txt"), ORIGINAL);
        EXPECT_EQ(programState.tempPending, 0);
        EXPECT_EQ(programState.exitStatus, 1);
    }
    // Interactively the failure is silent, as ever.
    resetProgramState();
    resetScreen();
    programState.sourceName = "SRC.TXT";
    programState.tempPending = 1;
    replaceSourceWithTemp();
    EXPECT_EQ(programState.exitStatus, 0);
    EXPECT_EQ(rowText(1), "");
}

TEST(ReplaceSource, ThroughALinkAndAcrossFileSystems) {
    test::ScratchDirectory scratch;
    const std::string scrambled = referenceTransform(ORIGINAL, Direction::Scramble, "pw");
    // A source reached through a symbolic link: its target is replaced.
    fs::create_directory("data");
    writeFile("data/target.txt", ORIGINAL);
    fs::create_symlink("data/target.txt", "link.txt");
    runCommandLineJob(Direction::Scramble, "LINK.TXT", "", "pw");
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(readFile("data/target.txt"), scrambled);
    EXPECT_TRUE(noTemporaryFileIn(".") && noTemporaryFileIn("data"));

    // A source on another file system than the current directory.
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const fs::path far = fs::path("/dev/shm") / ("quolt-replace-" + std::to_string(getpid()));
    fs::create_directories(far);
    writeFile(far / "far.txt", ORIGINAL);
    fs::permissions(far / "far.txt", fs::perms(0604));
    runCommandLineJob(Direction::Scramble, (far / "FAR.TXT").string(), "", "pw");
    EXPECT_EQ(programState.exitStatus, 0);
    EXPECT_EQ(readFile(far / "far.txt"), scrambled);
    EXPECT_EQ(permissionsOf(far / "far.txt"), fs::perms(0604));
    EXPECT_TRUE(noTemporaryFileIn(".") && noTemporaryFileIn(far));
    fs::remove_all(far);
}

TEST(ReplaceSource, ReadOnlySourceKeepsItsBytesAndTheResultStaysInTheTemporaryFile) {
    test::ScratchDirectory scratch;
    writeFile("ro.txt", ORIGINAL);
    fs::permissions("ro.txt", fs::perms(0444));
    runCommandLineJob(Direction::Scramble, "RO.TXT", "", "pw");
    EXPECT_EQ(readFile("ro.txt"), ORIGINAL);
    EXPECT_EQ(readFile("QUOLT.FM0"), referenceTransform(ORIGINAL, Direction::Scramble, "pw"));
    EXPECT_EQ(programState.exitStatus, 1);

    // Interactively the reason stands on the pass's screen before the key.
    resetProgramState();
    writeFile("ro2.txt", "abc");
    fs::permissions("ro2.txt", fs::perms(0444));
    scriptKeys("ro2.txt\r\rpw\rk");
    runSinglePass(Direction::Scramble, Entry::Menu);
    EXPECT_EQ(rowText(2), SOURCE_READ_ONLY);
    EXPECT_EQ(programState.tempPending, 0);
    EXPECT_EQ(readFile("ro2.txt"), "abc");
}

TEST(ReplaceSource, DestinationThatIsTheSourceUnderAnotherNameOverwritesSafely) {
    test::ScratchDirectory scratch;
    const std::string scrambled = referenceTransform(ORIGINAL, Direction::Scramble, "pw");
    for (const bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        writeFile("real.txt", ORIGINAL);
        fs::remove("alias.txt");
        if (symbolic) {
            fs::create_symlink("real.txt", "alias.txt");
        } else {
            fs::create_hard_link("real.txt", "alias.txt");
        }
        runCommandLineJob(Direction::Scramble, "REAL.TXT", "ALIAS.TXT", "pw");
        EXPECT_EQ(readFile("real.txt"), scrambled);
        EXPECT_EQ(fs::is_symlink("alias.txt"), symbolic);
        EXPECT_TRUE(noTemporaryFileIn("."));
    }
    // The temporary file's own name as the source would be removed before it
    // is read: the pass refuses it.
    writeFile("QUOLT.FM0", ORIGINAL);
    runCommandLineJob(Direction::Scramble, "QUOLT.FM0", "", "pw");
    EXPECT_EQ(readFile("QUOLT.FM0"), ORIGINAL);
    EXPECT_EQ(programState.exitStatus, 1);
}

TEST(ReplaceSource, PlantedLinkAsTheTemporaryFileIsNotFollowed) {
    test::ScratchDirectory scratch;
    writeFile("src.txt", ORIGINAL);
    writeFile("victim.txt", "precious");
    fs::create_symlink("victim.txt", "QUOLT.FM0");
    runCommandLineJob(Direction::Scramble, "SRC.TXT", "", "pw");
    EXPECT_EQ(readFile("victim.txt"), "precious");
    EXPECT_EQ(readFile("src.txt"), referenceTransform(ORIGINAL, Direction::Scramble, "pw"));
    EXPECT_FALSE(fs::exists(fs::symlink_status("QUOLT.FM0")));
}

TEST(FailedPass, StopsRemovesItsOutputAndLeavesTheSource) {
    test::ScratchDirectory scratch;
    writeFile("src.txt", ORIGINAL);
    // A full disk: every write to /dev/full fails; the device stays.
    runCommandLineJob(Direction::Scramble, "SRC.TXT", "\\DEV\\FULL", "pw");
    EXPECT_EQ(programState.exitStatus, 1);
    EXPECT_TRUE(fs::exists("/dev/full"));
    // A name with a pattern passes the existence test but cannot be opened.
    runCommandLineJob(Direction::Scramble, "S*.TXT", "", "pw");
    EXPECT_EQ(programState.exitStatus, 1);
    EXPECT_EQ(programState.tempPending, 0);
    EXPECT_EQ(readFile("src.txt"), ORIGINAL);
    EXPECT_TRUE(noTemporaryFileIn("."));

    // Interactively the reason stands on the pass's screen.
    resetProgramState();
    scriptKeys("src.txt\r\\dev\\full\rpw\rk");
    runSinglePass(Direction::Scramble, Entry::Menu);
    bool told = false;
    for (int row = 1; row <= SCROLL_ROWS; ++row) {
        told = told || rowText(row) == WRITE_FAILED;
    }
    EXPECT_TRUE(told);
    EXPECT_TRUE(keyboardInputEnded()) << "the key wait followed";
}

TEST(FailedPass, FileSizeLimitDuringAnOverwriteKeepsTheSource) {
    test::ScratchDirectory scratch;
    const std::string big = test::everyByte(3 * PASS_BLOCK_BYTES);
    writeFile("src.bin", big);
    // In a child, so that the limit binds only the pass.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{PASS_BLOCK_BYTES, PASS_BLOCK_BYTES};
        setrlimit(RLIMIT_FSIZE, &limit);
        runCommandLineJob(Direction::Scramble, "SRC.BIN", "", "pw");
        _exit(programState.exitStatus == 1 && programState.tempPending == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(readFile("src.bin") == big);
    EXPECT_TRUE(noTemporaryFileIn("."));
}

}  // namespace
}  // namespace quolt
