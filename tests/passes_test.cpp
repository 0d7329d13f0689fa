// The single and double passes: the bytes they write, their screens and
// prompts, and long files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "keyboard.h"
#include "pass_runner.h"
#include "program_state.h"
#include "screen.h"
#include "support/console_support.h"
#include "support/engine_jobs.h"
#include "support/reference_transform.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::referenceTransform;
using test::runCommandLineJob;
using test::writeFile;

// Each case goes from SRC.BIN through OUT.BIN to BACK.BIN. The scrambled bytes are compared with a
// separately computed reference before the way back is tried, because a round trip alone would
// also succeed if both directions shared the same mistake.
TEST(SinglePass, WritesTheReferenceBytesAndUnscrambleRestoresThem) {
    test::ScratchDirectory scratch;
    struct Case {
        std::size_t length;
        std::string password;
    };
    // Empty, one byte, block edges, and keys whose periods cross blocks.
    const std::vector<Case> cases = {
        {0, "pw"},
        {1, "pw"},
        {213, "k"},
        {PASS_BLOCK_BYTES + 1, "mopel"},
        {2 * PASS_BLOCK_BYTES + 999, std::string(255, '\xfe')},
        {70000, "\x01only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string source = test::everyByte(c.length);
        writeFile("SRC.BIN", source);
        runCommandLineJob(Direction::Scramble, "SRC.BIN", "OUT.BIN", c.password);
        const std::string scrambled = readFile("OUT.BIN");
        // Compared inside EXPECT_TRUE so that a mismatch does not print tens of thousands of raw
        // bytes; the traced length tells which case failed.
        EXPECT_TRUE(scrambled == referenceTransform(source, Direction::Scramble, c.password));
        runCommandLineJob(Direction::Unscramble, "OUT.BIN", "BACK.BIN", c.password);
        EXPECT_TRUE(readFile("BACK.BIN") == source);
        EXPECT_EQ(programState.exitStatus, 0);
    }
}

// The passes of one run reuse their buffers, each sized to its file: a file
// of exactly one block, one of a block and a byte, and files alternating
// between large and small each give the reference bytes. Each file differs
// from the one before at every offset, so that bytes left over from it show.
TEST(SinglePass, FilesOfOneRunAlternatingInSizeEachGiveTheReferenceBytes) {
    test::ScratchDirectory scratch;
    const int64_t block = PASS_BLOCK_BYTES;
    // The order matters as much as the sizes: a large file precedes a smaller one (block + 1 then
    // 213, 3 * block + 7 then block - 1, then 0), so a buffer still holding the earlier length or
    // bytes would change the result.
    const std::vector<int64_t> lengths = {1,         block, block + 1, 213,   3 * block + 7,
                                          block - 1, 0,     2 * block, 70000, block};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(lengths[i]);
        std::string source = test::everyByte(static_cast<std::size_t>(lengths[i]));
        for (char& c : source) {
            // The mask keeps the low eight bits of i * 37 + 1: 1, 38, 75 for the first three
            // files, and 260 becomes 4 at i = 7. The ten masks all differ and none is zero.
            c = static_cast<char>(c ^ static_cast<char>(i * 37 + 1));
        }
        writeFile("SRC.BIN", source);
        // Files 2, 5 and 8 (block + 1, block - 1 and 70000 bytes) get a second password, so single
        // and double passes also alternate within the run.
        const std::string second = i % 3 == 2 ? "dune" : "";
        runCommandLineJob(Direction::Scramble, "SRC.BIN", "OUT.BIN", "mopel", second);
        EXPECT_TRUE(readFile("OUT.BIN") ==
                    referenceTransform(source, Direction::Scramble, "mopel", second));
    }
}

TEST(SinglePass, CommandLineEntryEchoesTheBytesWithoutHeadingOrWait) {
    test::ScratchDirectory scratch;
    writeFile("SRC.TXT", "hello");
    test::scriptKeys("x");
    runCommandLineJob(Direction::Scramble, "SRC.TXT", "OUT.TXT", "pw");
    EXPECT_EQ(test::rowText(1), readFile("OUT.TXT"));
    EXPECT_EQ(test::liveModel().colour, 7);
    EXPECT_FALSE(keyboardInputEnded()) << "no key was taken";
}

// One double pass is compared with the reference, with two chained single passes and with a double
// pass whose passwords are swapped. The source is longer than one block, so the equality has to
// hold across a block edge too.
TEST(DoublePass, EqualsTwoSinglePassesAndIgnoresThePasswordOrder) {
    test::ScratchDirectory scratch;
    const std::string source = test::everyByte(PASS_BLOCK_BYTES + 4321);
    writeFile("A.BIN", source);
    runCommandLineJob(Direction::Scramble, "A.BIN", "D.BIN", "mopel", "dune");
    const std::string doubled = readFile("D.BIN");
    EXPECT_TRUE(doubled == referenceTransform(source, Direction::Scramble, "mopel", "dune"));
    runCommandLineJob(Direction::Scramble, "A.BIN", "S1.BIN", "mopel");
    runCommandLineJob(Direction::Scramble, "S1.BIN", "S2.BIN", "dune");
    EXPECT_TRUE(readFile("S2.BIN") == doubled);
    runCommandLineJob(Direction::Scramble, "A.BIN", "E.BIN", "dune", "mopel");
    EXPECT_TRUE(readFile("E.BIN") == doubled);
    runCommandLineJob(Direction::Unscramble, "D.BIN", "B1.BIN", "dune", "mopel");
    EXPECT_TRUE(readFile("B1.BIN") == source);
    // The single passes are undone in the order they were applied, "mopel" first, not in reverse.
    // That restores the source only because the order of the passwords makes no difference.
    runCommandLineJob(Direction::Unscramble, "D.BIN", "U1.BIN", "mopel");
    runCommandLineJob(Direction::Unscramble, "U1.BIN", "U2.BIN", "dune");
    EXPECT_TRUE(readFile("U2.BIN") == source);
}

TEST(SinglePass, FilesPast16MiBUseAWideCounterAndRoundTrip) {
    test::ScratchDirectory scratch;
    // A sparse file of zeros just past 2^24 bytes, with a key whose first
    // byte 1 makes R equal F: the mixing passes 2^24 and must stay exact.
    const off_t length = 16777215 + 300;
    {
        const int fd = open("BIG.BIN", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, length), 0);
        close(fd);
    }
    runCommandLineJob(Direction::Scramble, "BIG.BIN", "OUT.BIN", "\x01wide");
    ASSERT_EQ(fs::file_size("OUT.BIN"), static_cast<std::uintmax_t>(length));
    const std::string scrambled = readFile("OUT.BIN");
    const KeySchedule s = deriveKeySchedule("\x01wide", length);
    for (const int64_t position :
         {int64_t{1}, int64_t{16777215}, int64_t{16777216}, int64_t{16777217}, int64_t{length}}) {
        EXPECT_EQ(static_cast<unsigned char>(scrambled[static_cast<std::size_t>(position - 1)]),
                  test::scrambleByte(s, position, 0))
            << position;
    }
    runCommandLineJob(Direction::Unscramble, "OUT.BIN", "", "\x01wide");
    EXPECT_TRUE(readFile("OUT.BIN") == std::string(static_cast<std::size_t>(length), '\0'));
}

// Keys typed at an interactive job: each answer ends with Enter.
std::string typed(const std::vector<std::string>& answers) {
    std::string keys;
    for (const std::string& a : answers) {
        // An empty answer still adds its Enter: {"a.txt", ""} becomes "a.txt\r\r".
        keys += a + "\r";
    }
    return keys;
}

TEST(InteractivePass, HeadingPromptsAndMissingSource) {
    test::ScratchDirectory scratch;
    test::scriptKeys(typed({"nothere.txt"}) + "k");
    runSinglePass(Direction::Scramble, Entry::Menu);
    const std::vector<std::string> rows = {
        "1 - Scramble",
        "",
        "Current dir: " + currentDirectory(),
        "",
        "Type file name: nothere.txt",
        "",
        "File does not exist",
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(test::rowText(static_cast<int>(r) + 1), rows[r]) << "row " << r + 1;
    }
    EXPECT_EQ(test::cellAt(1, 1).colour, 10);
    EXPECT_TRUE(fs::is_empty(scratch.path()));
    EXPECT_EQ(programState.tempPending, 0);
}

TEST(InteractivePass, EmptyAnswersOverwriteWithTheFallbackPasswords) {
    test::ScratchDirectory scratch;
    const std::string source = test::everyByte(3000);
    const std::string fallback = FALLBACK_PASSWORD;
    for (const bool twoPasswords : {false, true}) {
        writeFile("plain.txt", source);
        resetProgramState();
        // Source typed in another case with blanks; destination, password(s) empty.
        std::vector<std::string> answers = {"  Plain.TXT ", "", ""};
        if (twoPasswords) {
            answers.push_back("");
        }
        test::scriptKeys(typed(answers) + "k");
        if (twoPasswords) {
            runDoublePass(Direction::Scramble, Entry::Menu);
        } else {
            runSinglePass(Direction::Scramble, Entry::Menu);
        }
        EXPECT_EQ(programState.sourceName, "PLAIN.TXT");
        EXPECT_EQ(programState.tempPending, 1);
        EXPECT_TRUE(keyboardInputEnded()) << "the key after the pass was taken";
        replaceSourceWithTemp();
        const std::string expected =
            twoPasswords ? referenceTransform(source, Direction::Scramble, fallback, fallback)
                         : referenceTransform(source, Direction::Scramble, fallback);
        EXPECT_TRUE(readFile("plain.txt") == expected) << "two passwords: " << twoPasswords;
        EXPECT_FALSE(fs::exists("QUOLT.FM0"));
    }
}

TEST(InteractivePass, DoublePassAsksForTheSecondPassword) {
    test::ScratchDirectory scratch;
    writeFile("A.TXT", "abc");
    test::scriptKeys(typed({"a.txt", "b.txt", "one", "two"}) + "k");
    runDoublePass(Direction::Scramble, Entry::Menu);
    EXPECT_EQ(programState.password2, "two");
    EXPECT_EQ(readFile("b.txt"), referenceTransform("abc", Direction::Scramble, "one", "two"));
    // The screen was cleared for the echo: no prompt or password is left.
    EXPECT_EQ(test::rowText(1), readFile("b.txt"));
}

}  // namespace
}  // namespace quolt
