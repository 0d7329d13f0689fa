// Cutting the command tail, the existence test and the help paths.
#include "old_command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "error_policy.h"
#include "help_page.h"
#include "job_setup.h"
#include "keyboard.h"
#include "program_state.h"
#include "screen.h"
#include "support/console_support.h"
#include "support/test_support.h"
#include "text.h"

namespace quolt {
namespace {

const Text TEMP = tempFileName();

struct TailCase {
    Text tail;
    TailRequest request;
    Text functionToken;
    Text sourceName;
    Text destName;
    int16_t tempPending;
    Text password1;
    Text password2;
};

TEST(CutCommandTail, LayoutsSwitchesAndPasswordForms) {
    using R = TailRequest;
    const std::vector<TailCase> cases = {
        // The help switch comes first, whatever follows; short tails are help.
        {"/h", R::HelpAsked, "", "", "", 0, "", ""},
        {"/Hello a.txt /pw/", R::HelpAsked, "", "", "", 0, "", ""},
        {"/S", R::TooShort, "", "", "", 0, "", ""},
        {"/S   ", R::TooShort, "", "", "", 0, "", ""},
        {"ab", R::TooShort, "", "", "", 0, "", ""},
        // Source only: overwrite through the temporary file.
        {"/s a.txt", R::Scramble, "/S", "A.TXT", TEMP, 1, "", ""},
        {"/S a.txt/MoPel/", R::Scramble, "/S", "A.TXT", TEMP, 1, "MoPel", ""},
        {"/u a.txt   /Mo pel/", R::Unscramble, "/U", "A.TXT", TEMP, 1, "Mo pel", ""},
        // Source and destination, with or without blanks before the token.
        {"/U a.txt b.txt", R::Unscramble, "/U", "A.TXT", "B.TXT", 0, "", ""},
        {"/U  a.txt  b.txt/pw/", R::Unscramble, "/U", "A.TXT", "B.TXT", 0, "pw", ""},
        {"/S a.txt b.txt   /pw/  ", R::Scramble, "/S", "A.TXT", "B.TXT", 0, "pw", ""},
        // The same name in another case overwrites the source.
        {"/S a.txt A.Txt /pw/", R::Scramble, "/S", "A.TXT", TEMP, 1, "pw", ""},
        // Everything up to the first slash is the destination, blanks included.
        {"/S a.txt b c /pw/", R::Scramble, "/S", "A.TXT", "B C", 0, "pw", ""},
        // A slash inside a name ends it.
        {"/S dir/a.txt", R::Scramble, "/S", "DIR", TEMP, 1, "a.tx", ""},
        // Single form: first and last character dropped, whatever they are.
        {"/S a.txt /pw", R::Scramble, "/S", "A.TXT", TEMP, 1, "p", ""},
        {"/S a.txt /p w/x/", R::Scramble, "/S", "A.TXT", TEMP, 1, "p w/x", ""},
        {"/S a.txt //", R::Scramble, "/S", "A.TXT", TEMP, 1, "", ""},
        {"/S a.txt /", R::Scramble, "/S", "A.TXT", TEMP, 1, "/", ""},
        // A switch and a token without blanks: the source name is empty.
        {"/S /pw/", R::Scramble, "/S", "", TEMP, 1, "pw", ""},
        // No blank at all: no switch, the whole tail is the source token.
        {"/Sa.txt/pw/", R::Unusable, "", "", TEMP, 1, "/Sa.txt/pw/", ""},
        {"abc", R::Unusable, "", "ABC", TEMP, 1, "", ""},
        {"/X a.txt /pw/", R::Unusable, "/X", "A.TXT", TEMP, 1, "/pw/", ""},
        // Tabs are no blanks; code page 437 letters are upper-cased.
        {"/S\ta.txt b", R::Unusable, "/S\tA.TXT", "B", TEMP, 1, "", ""},
        {"/S \x84.txt \x94/\x84/", R::Scramble, "/S", "\x8E.TXT", "\x99", 0, "\x84", ""},
        // Double form.
        {"/ds a b /1MoPel/2dune/", R::DoubleScramble, "/DS", "A", "B", 0, "MoPel", "dune"},
        {"/DU a /1mo/2du ne/2x/", R::DoubleUnscramble, "/DU", "A", TEMP, 1, "mo", "du ne/2x"},
        {"/DS a /1/2/", R::DoubleScramble, "/DS", "A", TEMP, 1, "", ""},
        {"/DS a", R::DoubleScramble, "/DS", "A", TEMP, 1, "", ""},
        // Text before "/1" counts from the token's third character.
        {"/DS a /x/1one/2two/", R::DoubleScramble, "/DS", "A", TEMP, 1, "/1one", "two"},
        // Malformed double tokens: no "/1", no "/2" after it, no closing slash.
        {"/DS a /one/2two/", R::Unusable, "/DS", "A", TEMP, 1, "/one/2two/", ""},
        {"/DS a /2two/1one/", R::Unusable, "/DS", "A", TEMP, 1, "/2two/1one/", ""},
        {"/DS a /1one/2two", R::Unusable, "/DS", "A", TEMP, 1, "/1one/2two", ""},
        {"/DS a /1one/2", R::Unusable, "/DS", "A", TEMP, 1, "/1one/2", ""},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE("tail [" + c.tail + "]");
        const CutTail cut = cutCommandTail(c.tail);
        EXPECT_EQ(cut.request, c.request);
        EXPECT_EQ(cut.functionToken, c.functionToken);
        EXPECT_EQ(cut.sourceName, c.sourceName);
        EXPECT_EQ(cut.destName, c.destName);
        EXPECT_EQ(cut.tempPending, c.tempPending);
        EXPECT_EQ(cut.password1, c.password1);
        EXPECT_EQ(cut.password2, c.password2);
    }
}

// Runs the command line as the main cycle does and returns the status the
// program ended with.
int statusOfCommandLine(const Text& tail) {
    resetProgramState();
    test::liveModel() = ScreenModel{};  // a blank screen for each run
    test::scriptKeys("");
    programState.commandLineMode = 1;
    try {
        parseCommandLine(tail);
    } catch (const ProgramEnded& ended) {
        return ended.status;
    }
    ADD_FAILURE() << "the command line did not end the program";
    return -1;
}

// The names in the working directory, sorted.
std::vector<std::string> directoryNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ParseCommandLine, MissingSourceIsReportedBeforeTheSwitchIsLookedAt) {
    test::ScratchDirectory scratch;
    std::filesystem::create_directory("sub");
    test::writeFile(".hidden", "h");
    test::writeFile("present.txt", "p");
    const std::vector<std::string> before = directoryNames();
    const std::vector<Text> tails = {
        "/S missing.txt /pw/",
        "/X missing.txt",              // unknown switch
        "/DS missing /1a/2b",          // malformed double token
        "/S /pw/",                     // empty source name
        "/Spresent.txt",               // no blank: the name is cut at the slash
        "/U nodir\\present.txt /pw/",  // a directory that does not exist
        "/S sub /pw/",                 // a directory is no source
        "/S .hidden /pw/",             // nor is a hidden file
    };
    for (const Text& tail : tails) {
        SCOPED_TRACE("tail [" + tail + "]");
        EXPECT_EQ(statusOfCommandLine(tail), 1);
        EXPECT_EQ(test::rowText(1), "");
        EXPECT_EQ(test::rowText(2), "File does not exist");
        EXPECT_EQ(test::rowText(3), "");
        EXPECT_EQ(test::liveModel().cursorRow, 3);
        EXPECT_EQ(directoryNames(), before);
    }
}

TEST(ParseCommandLine, HelpPageEndsTheRunWithStatusByReason) {
    test::ScratchDirectory scratch;
    test::writeFile("a.txt", "unchanged");
    const std::vector<std::pair<Text, int>> cases = {
        {"/H", 0},
        {"/h a.txt /pw/", 0},
        {"/S", 2},  // too short
        {"/S  ", 2},
        {"/X a.txt /pw/", 2},           // unknown switch, source found
        {"a.txt", 2},                   // no switch at all
        {"/DS a.txt /1x/2y", 2},        // no closing slash
        {"/DU a.txt b.txt /x/2y/", 2},  // no "/1"
    };
    for (const auto& [tail, status] : cases) {
        SCOPED_TRACE("tail [" + tail + "]");
        EXPECT_EQ(statusOfCommandLine(tail), status);
        EXPECT_EQ(test::rowText(4), contactBlock()[0]);  // the third screen is showing
        EXPECT_EQ(test::liveModel().colour, 7);
        EXPECT_EQ(test::readFile("a.txt"), "unchanged");
        EXPECT_EQ(directoryNames(), std::vector<std::string>{"a.txt"});
    }
}

}  // namespace
}  // namespace quolt
