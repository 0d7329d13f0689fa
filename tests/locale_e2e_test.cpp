// The real program in locales of other character sets: what is typed there
// is read in the locale's set, what the terminal is sent is written in it.
// The locales are made once, with localedef, beside the program; where
// localedef or its sources are missing those tests are skipped. The C and
// POSIX locales, and no locale at all, need none: they are read as UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/engine_jobs.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runQuolt;
using test::writeFile;

struct LocaleSource {
    const char* name;
    const char* input;
    const char* charmap;
};
constexpr LocaleSource LOCALES[] = {
    {"en_US.UTF-8", "en_US", "UTF-8"},
    {"en_US.ISO-8859-1", "en_US", "ISO-8859-1"},
    {"en_US.ISO-8859-15", "en_US", "ISO-8859-15"},
    {"ru_RU.KOI8-R", "ru_RU", "KOI8-R"},
};

// The directory that holds every locale above (for LOCPATH), made on first
// use; nothing when they cannot be made here. Made aside and renamed into
// place, so that tests running at once never see half of it.
std::optional<fs::path> testLocales() {
    const fs::path made = fs::path(test::quoltBinary()).parent_path() / "test-locales";
    if (fs::exists(made / LOCALES[std::size(LOCALES) - 1].name)) {
        return made;
    }
    std::string aside = made.string() + ".XXXXXX";
    if (mkdtemp(aside.data()) == nullptr) {
        return std::nullopt;
    }
    for (const LocaleSource& locale : LOCALES) {
        const std::string command = std::string("localedef -c -i ") + locale.input + " -f " +
                                    locale.charmap + " '" + aside + "/" + locale.name +
                                    "' >/dev/null 2>&1";
        if (fs::exists(fs::path(aside) / locale.name)) {
            continue;
        }
        // localedef -c may warn and still make the locale: whether it is
        // there decides, not the status.
        const int status = std::system(command.c_str());
        static_cast<void>(status);
        if (!fs::exists(fs::path(aside) / locale.name)) {
            fs::remove_all(aside);
            return std::nullopt;
        }
    }
    std::error_code ignored;
    fs::rename(aside, made, ignored);
    fs::remove_all(aside, ignored);  // another test was first
    return fs::exists(made / LOCALES[std::size(LOCALES) - 1].name) ? std::optional(made)
                                                                   : std::nullopt;
}

std::vector<std::string> inLocale(const fs::path& locales, const std::string& locale,
                                  std::vector<std::string> settings = {}) {
    settings.push_back("LOCPATH=" + locales.string());
    settings.push_back("LC_ALL=" + locale);
    return settings;
}

const std::string SOURCE = test::everyByte(3000);

// A run in an environment of exactly the settings given (as env -i starts
// it): none of the test's own, LANG above all, reaches it.
test::RunResult runInEnvironment(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& settings) {
    test::RunSetup setup;
    setup.prefix = {"/usr/bin/env", "-i"};
    setup.prefix.insert(setup.prefix.end(), settings.begin(), settings.end());
    return test::runQuoltWith(arguments, setup);
}

TEST(LocaleRun, TheCAndPosixLocalesReadTextAsUtf8) {
    if (!fs::exists("/usr/bin/env")) {
        GTEST_SKIP() << "no /usr/bin/env";
    }
    test::ScratchDirectory scratch;
    const std::string cafe = "caf\xc3\xa9";  // é, code page 437's 130, in UTF-8
    const std::string scrambled = test::referenceTransform(SOURCE, Direction::Scramble, "caf\x82");
    // clang-format off
    const std::vector<std::string> environments[] = {
        {},                                // no locale set: cron, env -i
        {"LANG=C"},
        {"LANG=POSIX"},
        {"LC_ALL=C", "LANG=C.UTF-8"},
        {"LC_CTYPE=POSIX"},
        {"LANG=C.UTF-8"},                  // the UTF-8 session they agree with
    };
    // clang-format on
    for (const std::vector<std::string>& environment : environments) {
        SCOPED_TRACE(testing::PrintToString(environment));
        writeFile("a", SOURCE);
        const test::RunResult tail = runInEnvironment({"/S a o /" + cafe + "/"}, environment);
        EXPECT_EQ(tail.status, 0) << tail.err;
        EXPECT_TRUE(readFile("o") == scrambled);
        std::vector<std::string> withPassword = environment;
        withPassword.push_back("PW=" + cafe);
        const test::RunResult linux =
            runInEnvironment({"-sc", "--password-env=PW", "a"}, withPassword);
        EXPECT_EQ(linux.status, 0) << linux.err;
        EXPECT_TRUE(linux.out == scrambled);
        // A file named in UTF-8 is found by its name, which the echo shows.
        writeFile(cafe, SOURCE);
        const test::RunResult named = runInEnvironment({"/S " + cafe + " /pw/"}, environment);
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_TRUE(readFile(cafe) == test::referenceTransform(SOURCE, Direction::Scramble, "pw"));
        fs::remove(cafe);
    }
    // Typed on the terminal where no locale is set: the same password.
    writeFile("a", SOURCE);
    const test::RunResult typed = test::runQuoltOnTerminal(
        {"/S", "a", "o"}, {{"Your Password? ", cafe + "\r"}}, {"LANG", "LC_ALL", "LC_CTYPE"});
    EXPECT_EQ(typed.status, 0) << typed.out;
    EXPECT_TRUE(readFile("o") == scrambled);
    // A file scrambled in a UTF-8 session unscrambles where no locale is set.
    writeFile("a", SOURCE);
    ASSERT_EQ(runQuolt({"/S a /" + cafe + "/"}, "", ".", {"LC_ALL=C.UTF-8"}).status, 0);
    const test::RunResult back = runInEnvironment({"/U a /" + cafe + "/"}, {});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(readFile("a") == SOURCE);
}

TEST(LocaleRun, APasswordGivesTheSameFileInEveryLocaleThatCanTypeIt) {
    const std::optional<fs::path> locales = testLocales();
    if (!locales) {
        GTEST_SKIP() << "localedef cannot make the locales here";
    }
    test::ScratchDirectory scratch;
    writeFile("f", SOURCE);
    const test::RunResult reference = runQuolt({"-sc", "--password-env=PW", "f"}, "", ".",
                                               {"LC_ALL=C.UTF-8", "PW=caf\xc3\xa9 \xc2\xbd"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    struct Case {
        const char* locale;
        std::string typed;    // the same password in that locale's bytes
        std::string problem;  // what a password it cannot take gives
    };
    // clang-format off
    const Case cases[] = {
        {"en_US.UTF-8",       "caf\xc3\xa9 \xc2\xbd", ""},
        {"C.UTF-8",           "caf\xc3\xa9 \xc2\xbd", ""},
        {"en_US.ISO-8859-1",  "caf\xe9 \xbd",         ""},
        {"en_US.ISO-8859-15", "caf\xe9 \xbd",
         "quolt: The password holds a character outside code page 437\n"},  // 0xBD is oe here
        {"ru_RU.KOI8-R",      "caf\xc1",
         "quolt: The password holds a character outside code page 437\n"},  // Cyrillic a
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const test::RunResult run = runQuolt({"-sc", "--password-env=PW", "f"}, "", ".",
                                             inLocale(*locales, c.locale, {"PW=" + c.typed}));
        if (c.problem.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.out == reference.out);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.problem);
        }
    }

    // The old command line's tail, and a password typed on the terminal.
    const std::vector<std::string> latin = inLocale(*locales, "en_US.ISO-8859-1");
    test::RunResult tail = runQuolt({"/S f /caf\xe9 \xbd/"}, "", ".", latin);
    EXPECT_EQ(tail.status, 0) << tail.err;
    EXPECT_TRUE(readFile("f") == reference.out);
    writeFile("f", SOURCE);
    const test::RunResult typed = test::runQuoltOnTerminal(
        {"-s", "f"},
        {{"Password: ", "caf\xe9 \xbd\r"}, {"Repeat the password: ", "caf\xe9 \xbd\r"}}, latin);
    EXPECT_EQ(typed.status, 0) << typed.out;
    EXPECT_TRUE(readFile("f") == reference.out);
}

TEST(LocaleRun, NamesOnDiskStayTheBytesTypedAndMatchInTheLocalesSet) {
    const std::optional<fs::path> locales = testLocales();
    if (!locales) {
        GTEST_SKIP() << "localedef cannot make the locales here";
    }
    test::ScratchDirectory scratch;
    const std::vector<std::string> latin = inLocale(*locales, "en_US.ISO-8859-1");
    writeFile("f", SOURCE);
    ASSERT_EQ(runQuolt({"/S f /pw/"}, "", ".", latin).status, 0);
    const std::string scrambled = readFile("f");
    // The old command line matches without regard to case: É is the
    // capital of é in the locale's set as in the program's.
    writeFile("caf\xe9.txt", SOURCE);
    const test::RunResult matched = runQuolt({"/S CAF\xc9.TXT /pw/"}, "", ".", latin);
    EXPECT_EQ(matched.status, 0) << matched.err;
    EXPECT_TRUE(readFile("caf\xe9.txt") == scrambled);
    // A new name is made of the bytes typed, and the Linux command line
    // takes names as they are.
    const test::RunResult named = runQuolt({"/U caf\xe9.txt Z\xe9ro /pw/"}, "", ".", latin);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(readFile("Z\xe9ro") == SOURCE);
    EXPECT_EQ(test::namesHere(), (std::vector<std::string>{"Z\xe9ro", "caf\xe9.txt", "f"}));
}

// True when bytes hold a byte of a UTF-8 sequence of more than one byte.
bool holdsUtf8Sequence(const std::string& bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        if (lead >= 0xC2 && lead <= 0xF4 && (next & 0xC0) == 0x80) {
            return true;
        }
    }
    return false;
}

TEST(LocaleRun, TheMenuAndTheEchoAreWrittenInTheLocalesCharacterSet) {
    const std::optional<fs::path> locales = testLocales();
    if (!locales) {
        GTEST_SKIP() << "localedef cannot make the locales here";
    }
    test::ScratchDirectory scratch;
    struct Case {
        const char* locale;
        std::string banner;  // what a block of the banner is sent as
        std::string shadow;  // what a light shade of its shadow is sent as
        bool utf8;           // UTF-8 may be sent
    };
    const Case cases[] = {
        {"en_US.UTF-8", "\xe2\x96\x88", "\xe2\x96\x91", true},
        {"en_US.ISO-8859-1", "#", ".", false},
        {"ru_RU.KOI8-R", "\x8d", "\x90", false},
        {"C", "\xe2\x96\x88", "\xe2\x96\x91", true},
        {"POSIX", "\xe2\x96\x88", "\xe2\x96\x91", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const test::RunResult run = test::runQuoltOnTerminal(
            {}, {{"0 - Exit", "0"}}, inLocale(*locales, c.locale, {"TERM=xterm-256color"}));
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(c.banner + c.banner), std::string::npos);
        EXPECT_NE(run.out.find(c.shadow + c.shadow), std::string::npos);
        EXPECT_EQ(holdsUtf8Sequence(run.out), c.utf8);
        // The echo of a job's bytes: one glyph a byte, in the same set.
        test::writeFile("f", SOURCE);
        const test::RunResult echo = runQuolt({"/S f /pw/"}, "", ".", inLocale(*locales, c.locale));
        EXPECT_EQ(echo.status, 0) << echo.err;
        const auto lineEnds = std::count(echo.out.begin(), echo.out.end(), '\n');
        if (c.utf8) {
            EXPECT_TRUE(holdsUtf8Sequence(echo.out));
        } else {
            EXPECT_EQ(echo.out.size() - static_cast<std::size_t>(lineEnds), SOURCE.size());
        }
    }
}

}  // namespace
}  // namespace quolt
