// Every key ends every wait: the menu and each "Press any key" wait driven
// with every sequence the terminal decoder knows, and one it does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_policy.h"
#include "keyboard.h"
#include "main_menu.h"
#include "program_state.h"
#include "support/key_sequences.h"
#include "support/scoped_settings.h"
#include "support/terminal_keys.h"
#include "support/test_support.h"
#include "text.h"

namespace quolt {
namespace {

// The key typed after the one under test: a character that no sequence
// before it can take for its own continuation.
const std::string NEXT = "\xc3\xa4";  // ä, code page 437's 132
const Text NEXT_KEY = "\x84";

// A place where the program waits for any key: the keys that lead there
// from the menu, and the keys that lead from there back out of the menu's
// operation (each one NEXT, any key at all).
struct Wait {
    const char* name;
    std::string before;
    int afterKeys;
};

const std::vector<Wait> WAITS = {
    {"help page, screen 1", "9", 2},
    {"help page, screen 2", "9" + NEXT, 1},
    {"help page, screen 3", "9" + NEXT + NEXT, 0},
    {"missing source", "1missing\r", 0},
    {"after a pass", "1f.txt\r\rpw\r", 0},
    {"file listing", "6\r", 0},
    {"text view", "71f.txt\r", 0},
    {"byte view, next page", "72big.txt\r", 1},
    {"byte view, last page", "72f.txt\r", 0},
};

// Runs the menu once; true when it ended the run.
bool runMenu() {
    const test::SilencedOutput quiet;
    try {
        runMainMenu();
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.status, 0);
        return true;
    }
    return false;
}

void writeViewedFiles() {
    test::writeFile("f.txt", "a short file\n");
    test::writeFile("big.txt", std::string(2000, 'b'));
}

std::vector<test::KeySequence> sequencesUnderTest() {
    std::vector<test::KeySequence> sequences = test::knownKeySequences();
    sequences.push_back(test::UNKNOWN_SEQUENCE);
    return sequences;
}

// Exactly the key typed after the sequence is left: the sequence was one
// key, neither swallowed nor split.
void expectOnlyTheNextKeyLeft() {
    EXPECT_EQ(pollKey(), NEXT_KEY);
    EXPECT_EQ(pollKey(), "");
}

TEST(EveryKey, StartsExitAtTheMenuUnlessItIsADigit) {
    for (const test::KeySequence& k : sequencesUnderTest()) {
        if (numericValue(k.key) != 0) {
            continue;  // the digits 1 to 9 start their operations
        }
        SCOPED_TRACE(std::string(k.encoding) + " " + testing::PrintToString(k.bytes));
        test::ScratchDirectory scratch;
        const test::TerminalKeys typed(k.bytes + NEXT);
        EXPECT_TRUE(runMenu());
        EXPECT_EQ(programState.sourceName.substr(0, 1), k.key.substr(0, 1));
        expectOnlyTheNextKeyLeft();
    }
}

TEST(EveryKey, EndsEachPressAnyKeyWait) {
    const test::ScopedSetting pager("PAGER", "cat");
    const test::ScopedSetting comspec("COMSPEC", "/bin/true");
    for (const Wait& wait : WAITS) {
        for (const test::KeySequence& k : sequencesUnderTest()) {
            SCOPED_TRACE(std::string(wait.name) + ", " + k.encoding + " " +
                         testing::PrintToString(k.bytes));
            test::ScratchDirectory scratch;
            writeViewedFiles();
            std::string keys = wait.before + k.bytes;
            for (int i = 0; i <= wait.afterKeys; ++i) {
                keys += NEXT;
            }
            const test::TerminalKeys typed(keys);
            EXPECT_FALSE(runMenu());
            expectOnlyTheNextKeyLeft();
        }
    }
}

}  // namespace
}  // namespace quolt
