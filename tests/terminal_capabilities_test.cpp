// Whether the terminal named by TERM can address its cursor, read from
// compiled terminfo entries made here.
#include "terminal_capabilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_settings.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;

// Lowest byte first, whatever the machine's own order. In two bytes -1 becomes FF FF and -2
// becomes FE FF; 0x1000000 in four becomes 00 00 00 01.
void appendNumber(std::string& out, int value, int bytes = 2) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
    }
}

// A compiled entry with the given name and strings: cup (string 10) at the
// given offset (-1 absent, -2 cancelled), strings in all (at least 11, or
// fewer to leave cup out), numbers of 32 bits when extended, and colors
// (number 13) when it is given (-1 absent, -2 cancelled).
constexpr int NO_COLOURS_NUMBER = -3;  // the numbers end before colors

// Builds the file in its fixed order: six header numbers of 16 bits, names, booleans, numbers,
// string offsets, string table. The header's counts must agree with what is appended later, or a
// reader would look for each following section in the wrong place.
std::string compiledEntry(const std::string& name, int cupOffset, int strings = 11,
                          bool extended = false, int colours = NO_COLOURS_NUMBER) {
    const std::string names = name + "|a terminal made by the test";
    // The terminator is added by hand because the literal's own is not copied into the string. cup
    // is the only text in the table, at offset 0.
    const std::string table = std::string("\x1b[%d;%dH") + '\0';
    std::string out;
    // The leading number tells a reader the width of the numbers section: octal 0432 for 16 bits,
    // 01036 for 32.
    appendNumber(out, extended ? 01036 : 0432);
    appendNumber(out, static_cast<int>(names.size() + 1));
    appendNumber(out, 2);  // booleans
    // Fourteen numbers are the fewest that reach index 13; a single one leaves just cols.
    const int numbers = colours == NO_COLOURS_NUMBER ? 1 : 14;
    appendNumber(out, numbers);
    appendNumber(out, strings);  // string offsets
    appendNumber(out, static_cast<int>(table.size()));
    out += names + '\0';
    out += std::string(2, '\1');
    // The numbers must start at an even offset. For "q-cup" the 12 header bytes, 34 of names and 2
    // booleans make 48, so nothing is added; "q-wide" is one longer and gets a zero byte.
    if (out.size() % 2 != 0) {
        out += '\0';
    }
    appendNumber(out, 80, extended ? 4 : 2);  // cols
    for (int i = 1; i < numbers; ++i) {
        appendNumber(out, i == 13 ? colours : -1, extended ? 4 : 2);
    }
    for (int i = 0; i < strings; ++i) {
        appendNumber(out, i == 10 ? cupOffset : -1);
    }
    out += table;
    return out;
}

TEST(TerminalCapabilities, CursorAddressingAsTheDatabaseSaysAndTermSettles) {
    test::ScratchDirectory scratch;
    const fs::path database = scratch.path() / "terminfo";
    fs::create_directories(database / "q");
    fs::create_directories(database / "71");  // the letter's code, as some systems keep it
    test::writeFile(database / "q" / "q-cup", compiledEntry("q-cup", 0));
    test::writeFile(database / "q" / "q-wide", compiledEntry("q-wide", 0, 11, true));
    test::writeFile(database / "q" / "q-nocup", compiledEntry("q-nocup", -1));
    test::writeFile(database / "q" / "q-cancelled", compiledEntry("q-cancelled", -2));
    // With ten strings the last index is 9, so the cup offset passed here is not written at all.
    test::writeFile(database / "q" / "q-few", compiledEntry("q-few", 0, 10));
    // This entry lacks cup on purpose: a missing entry counts as able to address the cursor, so
    // only finding this one gives false.
    test::writeFile(database / "71" / "q-hex", compiledEntry("q-hex", -1));
    test::writeFile(database / "q" / "q-garbage", "not an entry");
    const test::ScopedSetting terminfo("TERMINFO", database.string());
    const test::ScopedSetting dirs("TERMINFO_DIRS", "");
    struct Case {
        const char* term;
        bool addresses;
    };
    // The last name leads to the q-nocup file if followed as a path. Expecting true shows that a
    // name with slashes is treated as having no entry.
    const Case cases[] = {
        {nullptr, false},
        {"", false},
        {"dumb", false},
        {"q-cup", true},
        {"q-wide", true},
        {"q-nocup", false},
        {"q-cancelled", false},
        {"q-few", false},
        {"q-hex", false},
        // No entry to be had: taken for an ANSI terminal.
        {"q-garbage", true},
        {"q-nowhere", true},
        {"../q/q-nocup", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term == nullptr ? "unset" : c.term);
        EXPECT_EQ(terminalAddressesCursor(c.term), c.addresses);
    }
}

TEST(TerminalCapabilities, ColoursAsTheDatabaseSaysAndNoneWithoutAnEntry) {
    test::ScratchDirectory scratch;
    const fs::path database = scratch.path() / "terminfo";
    fs::create_directories(database / "q");
    test::writeFile(database / "q" / "q-16", compiledEntry("q-16", 0, 11, false, 16));
    test::writeFile(database / "q" / "q-8", compiledEntry("q-8", 0, 11, false, 8));
    // This count needs 32-bit numbers; its low 16 bits are all zero.
    test::writeFile(database / "q" / "q-wide", compiledEntry("q-wide", 0, 11, true, 0x1000000));
    test::writeFile(database / "q" / "q-absent", compiledEntry("q-absent", 0, 11, false, -1));
    test::writeFile(database / "q" / "q-cancelled", compiledEntry("q-cancelled", 0, 11, true, -2));
    test::writeFile(database / "q" / "q-short", compiledEntry("q-short", 0));
    // Five strings leave cup out, yet the 8 colours must still be read: the two answers do not
    // depend on each other.
    test::writeFile(database / "q" / "q-nostrings", compiledEntry("q-nostrings", 0, 5, false, 8));
    const test::ScopedSetting terminfo("TERMINFO", database.string());
    const test::ScopedSetting dirs("TERMINFO_DIRS", "");
    struct Case {
        const char* term;
        int colours;
    };
    // Without an entry the answer is 0, unlike cursor addressing, which is then assumed. The name
    // "../q/q-16" would give 16 if its path were followed.
    const Case cases[] = {
        {"q-16", 16},       {"q-8", 8},     {"q-wide", 0x1000000}, {"q-absent", 0},
        {"q-cancelled", 0}, {"q-short", 0}, {"q-nostrings", 8},    {"q-nowhere", 0},
        {nullptr, 0},       {"", 0},        {"../q/q-16", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term == nullptr ? "unset" : c.term);
        EXPECT_EQ(terminalColours(c.term), c.colours);
    }
}

}  // namespace
}  // namespace quolt
