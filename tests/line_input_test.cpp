// Line input: editing from scripted keys, what the screen shows, and the
// first-field rule.
#include "line_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "keyboard.h"
#include "screen.h"
#include "support/console_support.h"
#include "support/test_support.h"

namespace quolt {
namespace {

using namespace std::string_literals;

struct LineCase {
    std::string keys;
    Text result;
};

TEST(LineInputTest, TypedLinesGiveTheirFirstField) {
    const LineCase cases[] = {
        {"  \"name\" , x\r", "name"},
        {"abc, def\r", "abc"},
        {"abc  \r", "abc  "},
        {"\r", ""},
        {"   \r", ""},
        {"\t\"open quote, kept\r", "open quote, kept"},
        {"\"\"rest\r", ""},
        // Editing: Backspace takes the last byte, Escape the whole line, and
        // both do nothing on an empty line.
        {"ab\bc\r", "ac"},
        {"\b\bx\r", "x"},
        {"abc\x1b"
         "d\r",
         "d"},
        {"\x1b\x1bz\r", "z"},
        // The end of the input takes what was typed as if Enter were pressed.
        {"unfinished", "unfinished"},
        {"", ""},
        // At 255 bytes further keys are ignored, editing keys still work.
        {std::string(300, 'x') + "\r", std::string(255, 'x')},
        {std::string(255, 'x') + "\byz\r", std::string(254, 'x') + "y"},
    };
    for (const LineCase& c : cases) {
        test::ScratchDirectory scratch;
        test::scriptKeys(c.keys);
        EXPECT_EQ(promptLine("Name: ", false, false), c.result)
            << "keys: " << testing::PrintToString(c.keys);
    }
}

// Scripted input ends its lines as any system writes them: "\r\n" is one
// Enter, as "\r" and "\n" alone are, at a prompt and at a key wait.
TEST(LineInputTest, EveryLineEndOfScriptedInputIsOneEnter) {
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        test::ScratchDirectory scratch;
        test::scriptKeys("one" + end + "two" + end + end + "k" + end + "three" + end);
        EXPECT_EQ(promptLine(": ", false, true), "one") << testing::PrintToString(end);
        EXPECT_EQ(promptLine(": ", false, true), "two") << testing::PrintToString(end);
        EXPECT_EQ(waitKey(), Text(1, KEY_ENTER)) << testing::PrintToString(end);
        EXPECT_EQ(waitKey(), "k") << testing::PrintToString(end);
        EXPECT_EQ(waitKey(), Text(1, KEY_ENTER)) << testing::PrintToString(end);
        EXPECT_EQ(promptLine(": ", false, false), "three") << testing::PrintToString(end);
        EXPECT_TRUE(keyboardInputEnded()) << testing::PrintToString(end);
    }
    // "\n\r" is two line ends.
    test::ScratchDirectory scratch;
    test::scriptKeys("a\n\rb\r");
    EXPECT_EQ(promptLine(": ", false, false), "a");
    EXPECT_EQ(promptLine(": ", false, false), "");
    EXPECT_EQ(promptLine(": ", false, false), "b");
}

TEST(LineInputTest, FirstFieldSkipsLeadingBlanksOfEveryKind) {
    EXPECT_EQ(firstField("\n\t x,y"), "x");
    EXPECT_EQ(firstField(" \t\n"), "");
    EXPECT_EQ(firstField("\"a,b\"c"), "a,b");
    EXPECT_EQ(firstField(",abc"), "");
}

TEST(LineInputTest, ShownLineIsEditedOnTheScreen) {
    test::ScratchDirectory scratch;
    test::scriptKeys("abd\bc\r");
    EXPECT_EQ(promptLine("Type file name: ", false, false), "abc");
    EXPECT_EQ(test::rowText(1), "Type file name: abc");
    EXPECT_EQ(test::liveModel().cursorRow, 2);
    EXPECT_EQ(test::liveModel().cursorColumn, 1);

    test::scriptKeys(
        "xyz\x1b"
        "ok\r");
    EXPECT_EQ(promptLine("Again", true, false), "ok");
    EXPECT_EQ(test::rowText(2), "Again? ok");
}

TEST(LineInputTest, HiddenLineShowsNothingAndErasesNothing) {
    test::ScratchDirectory scratch;
    // Backspace and Escape beyond what was typed must not eat the prompt.
    test::scriptKeys("secret\b\b\b\b\b\b\b\bpw\x1b\x1bkey\r");
    EXPECT_EQ(promptLine("Your Password", true, true), "key");
    EXPECT_EQ(test::rowText(1), "Your Password?");
    EXPECT_EQ(test::liveModel().cursorRow, 2);
}

TEST(LineInputTest, BackspaceAtColumnOneGoesToTheRowAbove) {
    test::ScratchDirectory scratch;
    test::scriptKeys("x\by\r");
    EXPECT_EQ(promptLine(std::string(79, '>'), false, false), "y");
    EXPECT_EQ(test::rowText(1), std::string(79, '>') + "y");
    EXPECT_EQ(test::rowText(2), "");
}

// Keys sent as a terminal sends them: a key without a character, and Left.
TEST(LineInputTest, KeysWithoutACharacterAndTheLeftKey) {
    test::ScratchDirectory scratch;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    test::readKeysFrom(ends[0], true, 10000);
    const std::string bytes = "a\x1bOPb\x1b[Dc\x1b[Dd\r";  // a F1 b Left c Left d Enter
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(promptLine(": ", false, false), "a\0d"s);
    EXPECT_EQ(test::rowText(1), ": a d");
    close(ends[1]);
    close(ends[0]);
    test::scriptKeys("");
}

// A character typed as its glyph is the code it stands for, a character of
// the line: ♪ is 13 but no Enter, ◘ 8 but no Backspace, ← 27 but no Escape,
// from a terminal as from a pipe. The keys themselves still edit the line.
TEST(LineInputTest, GlyphsTypedAreCharactersNeverTheKeysOfTheirCodes) {
    struct GlyphCase {
        const char* name;
        std::string typed;  // UTF-8
        char code;
    };
    const GlyphCase cases[] = {
        {"heart", "\xe2\x99\xa5", 3},          {"note", "\xe2\x99\xaa", 13},
        {"inverse bullet", "\xe2\x97\x98", 8}, {"left arrow", "\xe2\x86\x90", 27},
        {"smiley", "\xe2\x98\xba", 1},
    };
    for (const bool terminal : {false, true}) {
        for (const GlyphCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (terminal ? " from a terminal" : " from a pipe"));
            test::ScratchDirectory scratch;
            const std::string typed = "a" + c.typed + "bz\b\r";
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            test::readKeysFrom(ends[0], terminal, 10000);
            ASSERT_EQ(write(ends[1], typed.data(), typed.size()),
                      static_cast<ssize_t>(typed.size()));
            const PromptAnswer answer = promptAnswer(": ", false, false);
            Text field = "a";
            field += c.code;
            field += 'b';
            EXPECT_EQ(answer.field, field);
            EXPECT_EQ(answer.typed, "a" + c.typed + "b");
            EXPECT_EQ(test::rowText(1), ": " + field);
            close(ends[1]);
            close(ends[0]);
            test::scriptKeys("");
        }
    }
}

// The note that a password was cut belongs to the field that was cut, not
// to a line that ran over with the field ended early.
TEST(LineInputTest, AnAnswerIsCutOnlyWhenItsFieldRanIntoTheFullLine) {
    struct CutCase {
        std::string keys;
        Text field;
        bool cut;
    };
    const CutCase cases[] = {
        {"abc," + std::string(300, 'x') + "\r", "abc", false},
        {"\"abc\"" + std::string(300, 'x') + "\r", "abc", false},
        {std::string(300, 'x') + "\r", std::string(255, 'x'), true},
        {"\"" + std::string(300, 'x') + "\r", std::string(254, 'x'), true},
        {std::string(254, 'x') + ",yz\r", std::string(254, 'x'), false},
        {std::string(255, ' ') + "abc\r", "", true},
        {std::string(255, 'x') + "\r", std::string(255, 'x'), false},
    };
    for (const CutCase& c : cases) {
        test::ScratchDirectory scratch;
        test::scriptKeys(c.keys);
        const PromptAnswer answer = promptAnswer(": ", false, true);
        EXPECT_EQ(answer.field, c.field) << testing::PrintToString(c.keys);
        EXPECT_EQ(answer.cut, c.cut) << testing::PrintToString(c.keys);
    }
}

}  // namespace
}  // namespace quolt
