// The command tail and the top of the main cycle.
#include "main_cycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment.h"
#include "error_policy.h"
#include "keyboard.h"
#include "program_state.h"
#include "screen.h"
#include "support/console_support.h"
#include "support/engine_jobs.h"
#include "support/scoped_settings.h"
#include "support/test_support.h"

namespace quolt {
namespace {

void setArguments(std::vector<std::string> arguments) {
    std::vector<char*> argv{const_cast<char*>("quolt")};
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    setProgramArguments(static_cast<int>(argv.size()), argv.data());
}

int statusOfPass() {
    try {
        mainCyclePass();
    } catch (const ProgramEnded& ended) {
        return ended.status;
    }
    ADD_FAILURE() << "the pass did not end the program";
    return -1;
}

TEST(CommandTail, ArgumentsJoinedWithSingleBlanksInCodePage437) {
    struct Case {
        std::vector<std::string> arguments;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"/S  a.txt   b.txt"}, "/S  a.txt   b.txt"},  // inner blanks kept
        {{"/S", "a.txt", "/pw/"}, "/S a.txt /pw/"},
        {{"  /S", "x  "}, "/S x  "},            // leading removed, trailing kept
        {{"   "}, ""},                          // blanks only count as empty
        {{"/S", "caf\xc3\xa9"}, "/S caf\x82"},  // UTF-8 to code page 437
    };
    for (const Case& c : cases) {
        setArguments(c.arguments);
        EXPECT_EQ(commandTail(), c.tail);
    }
    setArguments({});
}

TEST(MainCycle, CommandLineModeEndsWithColour7AndTheJobsStatus) {
    test::ScratchDirectory scratch;
    for (const int16_t status : {int16_t{0}, int16_t{1}}) {
        programState.commandLineMode = 1;
        programState.exitStatus = status;
        ASSERT_TRUE(stepCompleted([] { setForeground(12); }));
        EXPECT_EQ(statusOfPass(), status);
        EXPECT_EQ(test::liveModel().colour, 7);
    }
}

TEST(MainCycle, EmptyTailShowsTheMenuAndEndedInputLeavesIt) {
    test::ScratchDirectory scratch;
    setArguments({});
    programState.sourceName = "OLD";
    programState.password1 = "secret";
    // The menu takes the end of the input as a key that is no digit: Exit.
    EXPECT_EQ(statusOfPass(), 0);
    EXPECT_EQ(programState.commandLineMode, 0);
    EXPECT_TRUE(programState.password1.empty());
}

// Two double scrambles from the menu, one after the other: the second asks
// for its own second password rather than reusing the first job's.
TEST(MainCycle, EachMenuJobAsksForItsOwnPasswords) {
    test::ScratchDirectory scratch;
    setArguments({});
    test::writeFile("A.TXT", "first file");
    test::writeFile("C.TXT", "second file");
    test::scriptKeys(
        "3A.TXT\rB.TXT\rone\rtwo\rk"
        "3C.TXT\rD.TXT\rone\rthree\rk"
        "0");
    int passes = 0;
    try {
        const test::SilencedOutput quiet;
        for (; passes < 10; ++passes) {
            mainCyclePass();
        }
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.status, 0);
    }
    EXPECT_EQ(passes, 2) << "the run did not end at the menu after the two jobs";
    EXPECT_EQ(test::readFile("B.TXT"),
              test::referenceTransform("first file", Direction::Scramble, "one", "two"));
    EXPECT_EQ(test::readFile("D.TXT"),
              test::referenceTransform("second file", Direction::Scramble, "one", "three"));
}

TEST(MainCycle, WithoutPendingTempNothingIsReplacedWhateverSourceNameHolds) {
    test::ScratchDirectory scratch;
    test::writeFile("keep.txt", "original");
    test::writeFile("quolt.fm0", "other");
    programState.commandLineMode = 1;
    programState.sourceName = "KEEP.TXT";
    programState.tempPending = 0;
    EXPECT_EQ(statusOfPass(), 0);
    EXPECT_EQ(test::readFile("keep.txt"), "original");
    EXPECT_EQ(test::readFile("quolt.fm0"), "other");
}

}  // namespace
}  // namespace quolt
