// The strings a terminal is sent, read from its terminfo entry: entries
// compiled here by tic, and the system's own.
#include "terminal_capabilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_settings.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;

// Terminals of the test's own making: one with ANSI's strings, one with
// strings of its own (colours in the PC's order, padding), one that cannot
// address its cursor.
constexpr const char* SOURCE = R"(q-ansi|ANSI strings,
	colors#16,
	blink=\E[5m, bold=\E[1m, civis=\E[?25l, clear=\E[H\E[2J,
	cnorm=\E[?25h, cuf=\E[%p1%dC, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
	el=\E[K, hpa=\E[%i%p1%dG, sgr0=\E(B\E[m,
	setab=\E[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m,
q-own|strings of its own,
	colors#8,
	blink=\EG2, bold=\EG4, civis=\E.0, clear=\E*, cnorm=\E.1, cuu1=\EA,
	cup=\E=%p1%' '%+%c%p2%' '%+%c$<5>, el=\ET, sgr0=\EG0$<2/>,
	setb=\E}%p1%d, setf=\E{%p1%d,
q-nocup|no cursor addressing,
	clear=\E*, el=\ET,
)";

struct Expected {
    const char* term;
    bool addresses;
    ColourDepth depth;
    bool joined;
    std::string cursorTo3And5;  // cup expanded for row 3, column 5 (from 1)
    std::string clear;
    std::string blue;  // the foreground string of PC colour 1
};

// True for a name of the test's own, or one this system's database holds.
bool entryAtHand(const char* term) {
    if (term == nullptr || *term == '\0' || *term == '.' || std::string(term).starts_with("q-")) {
        return true;
    }
    for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        if (fs::exists(std::string(directory) + "/" + term[0] + "/" + term)) {
            return true;
        }
    }
    return false;
}

TEST(TerminalCapabilities, TheEntrysStringsAsTheDatabaseHasThem) {
    if (!fs::exists("/usr/bin/tic")) {
        GTEST_SKIP() << "tic (ncurses-bin) is not installed";
    }
    test::ScratchDirectory scratch;
    test::writeFile("entries.src", SOURCE);
    const fs::path database = scratch.path() / "terminfo";
    const std::string compile = "tic -o '" + database.string() + "' entries.src 2>/dev/null";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    const test::ScopedSetting terminfo("TERMINFO", database.string());
    const test::ScopedSetting dirs("TERMINFO_DIRS", std::nullopt);
    const test::ScopedSetting home("HOME", scratch.path().string());
    // clang-format off
    const Expected cases[] = {
        {nullptr,  false, ColourDepth::None,    false, "",               "",                "",},
        {"",       false, ColourDepth::None,    false, "",               "",                "",},
        {"q-nocup", false, ColourDepth::None,   false, "",               "",                "",},
        {"q-ansi", true,  ColourDepth::Sixteen, true,  "\x1b[3;5H",      "\x1b[H\x1b[2J",   "\x1b[34m"},
        {"q-own",  true,  ColourDepth::Eight,   false, "\x1b=\x22\x24",  "\x1b*",           "\x1b{1"},
        // No entry to be had: taken for an ANSI terminal without colours.
        {"q-nowhere",  true, ColourDepth::None, true,  "\x1b[3;5H",      "\x1b[H\x1b[2J",   "\x1b[34m"},
        {"../q-own",   true, ColourDepth::None, true,  "\x1b[3;5H",      "\x1b[H\x1b[2J",   "\x1b[34m"},
        // The system's own entries.
        {"dumb",   false, ColourDepth::None,    false, "",               "",                ""},
        {"vt52",   true,  ColourDepth::None,    false, "\x1bY\x22\x24",  "\x1bH\x1bJ",      ""},
        {"vt100",  true,  ColourDepth::None,    true,  "\x1b[3;5H",      "\x1b[H\x1b[J",    ""},
        {"xterm",  true,  ColourDepth::Eight,   true,  "\x1b[3;5H",      "\x1b[H\x1b[2J",   "\x1b[34m"},
        {"linux",  true,  ColourDepth::Eight,   true,  "\x1b[3;5H",      "\x1b[H\x1b[J",    "\x1b[34m"},
        {"xterm-256color", true, ColourDepth::Sixteen, true, "\x1b[3;5H", "\x1b[H\x1b[2J",  "\x1b[34m"},
    };
    // clang-format on
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.term == nullptr ? "unset" : c.term);
        if (!entryAtHand(c.term)) {
            continue;  // this system's database lacks the entry
        }
        const TerminalStrings strings = terminalStringsFor(c.term);
        EXPECT_EQ(strings.addressesCursor(), c.addresses);
        EXPECT_EQ(strings.depth, c.depth);
        EXPECT_EQ(strings.joinedAttributes, c.joined);
        EXPECT_EQ(expandTerminalString(strings.cursorAddress, 2, 4), c.cursorTo3And5);
        EXPECT_EQ(strings.clearScreen, c.clear);
        EXPECT_EQ(colourString(strings, strings.foreground, 1), c.blue);
    }
    // The PC's order kept for setf; ANSI's for setaf (red is 1, blue 4).
    const TerminalStrings own = terminalStringsFor("q-own");
    EXPECT_EQ(colourString(own, own.foreground, 4), "\x1b{4");
    EXPECT_EQ(colourString(own, own.background, 0), "\x1b}0");
    EXPECT_EQ(own.resetAttributes, "\x1bG0");  // its padding dropped
    const TerminalStrings ansi = terminalStringsFor("q-ansi");
    EXPECT_EQ(colourString(ansi, ansi.foreground, 4), "\x1b[31m");
    EXPECT_EQ(colourString(ansi, ansi.foreground, 14), "\x1b[93m");
}

}  // namespace
}  // namespace quolt
