// The job set-up: the destination answers, the fallback password and its
// setting.
#include "job_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "keyboard.h"
#include "passes.h"
#include "program_state.h"
#include "screen.h"
#include "support/console_support.h"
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
        test::scriptKeys("src.txt\r" + c.destination + "\r" + c.password + "\r");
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
    test::scriptKeys("typed\r");
    ASSERT_TRUE(setUpJob());
    EXPECT_EQ(programState.password1, "given");
    EXPECT_FALSE(keyboardInputEnded());
    programState.password1.clear();
    ASSERT_TRUE(setUpJob());
    EXPECT_EQ(programState.password1, "typed");
}

// A job's name is looked up on disk once: later steps reach the file found
// then, even when the directory changes meanwhile, while other names (the
// next job's) are looked up afresh.
TEST(JobNames, LookedUpOnceAJob) {
    struct Case {
        bool source;          // the source's name, else the destination's
        std::string typed;    // as typed
        std::string before;   // the entry there at the first lookup; "" for none
        std::string after;    // the entry there after it
        std::string retyped;  // the next job's spelling of the same name
    };
    const std::vector<Case> cases = {
        {true, "LongName.Txt", "longname.txt", "LONGNAME.txt", "LONGNAME.TXT"},
        {true, "sub\\LongName.Txt", "sub/longname.txt", "sub/LONGNAME.txt", "SUB\\longname.TXT"},
        {true, "Ab.Txt", "ab.txt", "AB.txt", "AB.TXT"},  // few letters: found by its spellings
        {false, "OutputName.Bin", "", "outputname.bin", "OUTPUTNAME.BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::ScratchDirectory scratch;
        std::filesystem::create_directory("sub");
        resetProgramState();
        auto spell = [&](const std::string& typed) {
            std::string& typedField = c.source ? programState.sourceTyped : programState.destTyped;
            Text& stored = c.source ? programState.sourceName : programState.destName;
            typedField = typed;
            stored = upperCase(typed);
            return resolveSpelling(c.source ? sourceSpelling() : destSpelling());
        };
        if (!c.before.empty()) {
            test::writeFile(c.before, "x");
        }
        const std::string first = spell(c.typed);
        EXPECT_EQ(first, c.before.empty() ? c.typed : c.before);
        if (!c.before.empty()) {
            std::filesystem::rename(c.before, c.after);
        } else {
            test::writeFile(c.after, "x");
        }
        EXPECT_EQ(spell(c.typed), first);
        EXPECT_EQ(spell(c.retyped), c.after);
    }
}

// A destination named when the source is first looked up is looked up with
// it, in the same read of their directory; an overwrite's is not.
TEST(JobNames, ANamedDestinationIsLookedUpWithTheSource) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        test::ScratchDirectory scratch;
        test::writeFile("longname.txt", "x");
        resetProgramState();
        programState.sourceTyped = "LongName.Txt";
        programState.sourceName = "LONGNAME.TXT";
        programState.destTyped = "OutputName.Bin";
        programState.destName = "OUTPUTNAME.BIN";
        programState.tempPending = overwrite ? 1 : 0;
        EXPECT_EQ(resolveSpelling(sourceSpelling()), "longname.txt");
        test::writeFile("outputname.bin", "x");
        EXPECT_EQ(resolveSpelling(destSpelling()), overwrite ? "outputname.bin" : "OutputName.Bin");
    }
}

// In the menu a replace that fails is told, with a key wait, before the
// menu returns; the result stays in the temporary file.
TEST(ReplaceStep, AFailureInTheMenuIsToldBeforeTheMenuReturns) {
    test::ScratchDirectory scratch;
    std::filesystem::create_directory("sub");
    test::writeFile("sub/f", "plain");
    test::scriptKeys("sub\\f\r\rpw\rk");
    runSinglePass(Direction::Scramble, Entry::Menu);
    ASSERT_EQ(programState.tempPending, 1);
    // The directory goes away while the job waits for its key.
    std::filesystem::remove_all("sub");
    test::scriptKeys("x");
    replaceSourceWithTemp();
    EXPECT_EQ(programState.tempPending, 0);
    std::string screenText;
    for (int row = 1; row <= 24; ++row) {
        screenText += test::rowText(row) + "\n";
    }
    const std::size_t told = screenText.find("could not be replaced and is unchanged");
    ASSERT_NE(told, std::string::npos) << screenText;
    EXPECT_NE(screenText.find("Press any key to continue...", told), std::string::npos);
    EXPECT_TRUE(keyboardInputEnded());  // the key was taken
    EXPECT_EQ(test::readFile("QUOLT.FM0").size(), 5U);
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
