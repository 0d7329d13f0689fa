// The job set-up: the destination answers, the fallback password and its
// setting.
#include "job_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keyboard.h"
#include "program_state.h"
#include "support/test_support.h"

namespace quolt {
namespace {

TEST(JobSetUp, DestinationAnswersAndPasswords) {
    test::ScratchDirectory scratch;
    test::writeFile("src.txt", "x");
    struct Case {
        std::string destination;  // typed answer
        std::string password;     // typed answer
        std::string destName;
        int16_t tempPending;
        std::string password1;
    };
    const std::vector<Case> cases = {
        {"", "Secret", "QUOLT.FM0", 1, "Secret"},          {"   ", "pw", "QUOLT.FM0", 1, "pw"},
        {" Src.Txt  ", "pw", "QUOLT.FM0", 1, "pw"},  // the source again
        {"quolt.fm0", "pw", "QUOLT.FM0", 0, "pw"},   // typed by hand: kept
        {" out.bin", "", "OUT.BIN", 0, FALLBACK_PASSWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.destination + "]");
        resetProgramState();
        scriptKeys("src.txt\r" + c.destination + "\r" + c.password + "\r");
        ASSERT_TRUE(setUpJob());
        EXPECT_EQ(programState.sourceName, "SRC.TXT");
        EXPECT_EQ(programState.destName, c.destName);
        EXPECT_EQ(programState.tempPending, c.tempPending);
        EXPECT_EQ(programState.password1, c.password1);
    }
}

TEST(JobSetUp, CommandLineRunAsksOnlyForAMissingPassword) {
    test::ScratchDirectory scratch;
    programState.commandLineMode = 1;
    programState.sourceName = "SRC.TXT";
    programState.destName = "OUT.TXT";
    programState.password1 = "given";
    scriptKeys("typed\r");
    ASSERT_TRUE(setUpJob());
    EXPECT_EQ(programState.password1, "given");
    EXPECT_FALSE(keyboardInputEnded());
    programState.password1.clear();
    ASSERT_TRUE(setUpJob());
    EXPECT_EQ(programState.password1, "typed");
}

TEST(FallbackPassword, SettingReplacesTheDefaultWhenNotEmpty) {
    const char* variable = FALLBACK_PASSWORD_VARIABLE;
    unsetenv(variable);
    EXPECT_EQ(fallbackPassword(), FALLBACK_PASSWORD);
    EXPECT_EQ(fallbackPassword().size(), 63u);
    setenv(variable, "", 1);
    EXPECT_EQ(fallbackPassword(), FALLBACK_PASSWORD);
    setenv(variable, "caf\xc3\xa9 site", 1);
    EXPECT_EQ(fallbackPassword(), "caf\x82 site");  // in code page 437
    unsetenv(variable);
}

}  // namespace
}  // namespace quolt
