// The Linux command line as a pure function: which runs take it, the record
// each set of arguments gives, and the usage errors.
#include "linux_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quolt {
namespace {

using Arguments = std::vector<std::string>;

TEST(LinuxCommandLine, OnlyAFirstArgumentWithADashTakesIt) {
    struct Case {
        Arguments arguments;
        bool linux;
    };
    // clang-format off
    const Case cases[] = {
        {{}, false},                      // the menu
        {{"/S", "f", "/pw/"}, false},     // the old command line
        {{"-"}, false},                   // a lone dash is an old tail
        {{"f", "-s"}, false},             // only the first argument counts
        {{"-s", "f"}, true},
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--"}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(usesLinuxCommandLine(c.arguments), c.linux)
            << ::testing::PrintToString(c.arguments);
    }
}

// The fields a run's record is checked on, one string for a compact table.
std::string summary(const LinuxCommand& c) {
    std::string s;
    s += c.operation == Operation::Scramble     ? "s"
         : c.operation == Operation::Unscramble ? "u"
                                                : "-";
    s += c.twoPasswords ? "d" : "";
    s += c.hasOutput ? " o=" + c.output : "";
    s += c.force ? " f" : "";
    s += c.toStandardOutput ? " c" : "";
    s += c.quiet ? " q" : "";
    s += c.verbose ? " v" : "";
    s += c.recursive ? " r" : "";
    switch (c.passwordSource) {
        case PasswordSource::Terminal: break;
        case PasswordSource::File: s += " file=" + c.passwordFile; break;
        case PasswordSource::Descriptor: s += " fd=" + std::to_string(c.passwordDescriptor); break;
        case PasswordSource::Environment: s += " env=" + c.passwordVariable; break;
    }
    for (const std::string& file : c.files) {
        s += " [" + file + "]";
    }
    return s;
}

TEST(LinuxCommandLine, RunsAreParsedLikeGetoptLong) {
    struct Case {
        Arguments arguments;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {{"-s", "a"},                                  "s [a]"},
        {{"--unscramble", "a", "b", "c"},              "u [a] [b] [c]"},
        {{"-sd", "a"},                                 "sd [a]"},
        {{"-s", "-d", "a"},                            "sd [a]"},
        {{"--double", "--scr", "a"},                   "sd [a]"},     // a unique prefix
        {{"-so", "out", "in"},                         "s o=out [in]"},
        {{"-soout", "in"},                             "s o=out [in]"},
        {{"-s", "--output=o b", "in"},                 "s o=o b [in]"},
        {{"-s", "--output", "-v", "in"},               "s o=-v [in]"},  // a value is never an option
        {{"-sfo", "out", "in"},                        "s o=out f [in]"},
        {{"-sc", "-"},                                 "s c [-]"},
        {{"-s", "a", "-v"},                            "s v [a]"},      // options after operands
        {{"-sqv", "a"},                                "s v [a]"},      // the later of -q and -v
        {{"-svq", "a"},                                "s q [a]"},
        {{"-sr", "dir", "a"},                          "s r [dir] [a]"},
        {{"--recursive", "-uvc", "dir"},               "u c v r [dir]"},
        {{"-s", "--rec", "dir"},                       "s r [dir]"},
        {{"-sc", "--", "-v", "--", "-"},               "s c [-v] [--] [-]"},
        {{"-s", "-c", "--", "-"},                      "s c [-]"},
        {{"-s", "dir/with slash", "\xc3\xa9t\xc3\xa9.txt"}, "s [dir/with slash] [\xc3\xa9t\xc3\xa9.txt]"},
        {{"-s", "--password-file=pw", "a"},            "s file=pw [a]"},
        {{"-s", "--password-file", "-", "a"},          "s file=- [a]"},
        {{"-s", "--password-fd=3", "a"},               "s fd=3 [a]"},
        {{"-s", "--password-env", "PW", "a"},          "s env=PW [a]"},
        {{"-s", "--password-e=PW", "a"},               "s env=PW [a]"},
        {{"-s", "--password-fd=0", "-o", "x", "a"},    "s o=x fd=0 [a]"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const LinuxCommand command = parseLinuxCommandLine(c.arguments);
        EXPECT_EQ(command.request, LinuxRequest::Run)
            << ::testing::PrintToString(c.arguments) << ": " << command.problem;
        EXPECT_EQ(summary(command), c.expected) << ::testing::PrintToString(c.arguments);
    }
}

TEST(LinuxCommandLine, HelpAndVersionAnswerAsSoonAsTheyAreMet) {
    struct Case {
        Arguments arguments;
        LinuxRequest request;
    };
    // clang-format off
    const Case cases[] = {
        {{"-h"},                       LinuxRequest::Help},
        {{"--help"},                   LinuxRequest::Help},
        {{"--he"},                     LinuxRequest::Help},
        {{"-V"},                       LinuxRequest::Version},
        {{"--version"},                LinuxRequest::Version},
        {{"-s", "-h"},                 LinuxRequest::Help},     // nothing else is needed
        {{"-h", "--bogus"},            LinuxRequest::Help},
        {{"-shx"},                     LinuxRequest::Help},     // options count in order
        {{"-sxh"},                     LinuxRequest::UsageError},
        {{"-Vo"},                      LinuxRequest::Version},
        {{"--bogus", "-h"},            LinuxRequest::UsageError},
        {{"-s", "--", "-h"},           LinuxRequest::Run},      // after "--", a file named "-h"
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(parseLinuxCommandLine(c.arguments).request, c.request)
            << ::testing::PrintToString(c.arguments);
    }
}

TEST(LinuxCommandLine, UsageErrorsNameTheProblem) {
    struct Case {
        Arguments arguments;
        std::string problem;
    };
    // clang-format off
    const Case cases[] = {
        {{"--bogus", "a"},            "unrecognized option '--bogus'"},
        {{"--bogus=1", "a"},          "unrecognized option '--bogus'"},
        {{"-sx", "a"},                "invalid option -- 'x'"},
        {{"-S", "a"},                 "invalid option -- 'S'"},   // case is kept
        {{"--pass=x", "-s", "a"},     "option '--pass' is ambiguous; possibilities: '--password-file' '--password-fd' '--password-env'"},
        {{"-s", "a", "-o"},           "option requires an argument -- 'o'"},
        {{"-s", "a", "--output"},     "option '--output' requires an argument"},
        {{"-s", "--force=yes", "a"},  "option '--force' doesn't allow an argument"},
        {{"-s"},                      "missing file operand"},
        {{"-s", "--"},                "missing file operand"},
        {{"-d", "a"},                 "one of -s (--scramble) and -u (--unscramble) is required"},
        {{"-su", "a"},                "--scramble and --unscramble cannot be combined"},
        {{"-s", "-o", "x", "a", "b"}, "--output takes a single FILE"},
        {{"-sc", "-o", "x", "a"},     "--output and --stdout cannot be combined"},
        {{"-sr", "-o", "x", "dir"},   "--output and --recursive cannot be combined"},
        {{"-s", "-"},                 "FILE '-' (standard input) needs --output or --stdout"},
        {{"-sc", "-", "-"},           "standard input ('-') can be read only once"},
        {{"-sc", "--password-file=-", "-"}, "the passwords and FILE '-' cannot both come from standard input"},
        {{"-sc", "--password-fd=0", "-"},   "the passwords and FILE '-' cannot both come from standard input"},
        {{"-s", "--password-fd=x", "a"},    "invalid descriptor number for --password-fd: 'x'"},
        {{"-s", "--password-fd=-1", "a"},   "invalid descriptor number for --password-fd: '-1'"},
        {{"-s", "--password-fd=", "a"},     "invalid descriptor number for --password-fd: ''"},
        {{"-s", "--password-env=", "a"},    "the name given to --password-env is empty"},
        {{"-s", "--password-env=A", "--password-fd=3", "a"},
                                      "only one of --password-file, --password-fd and --password-env may be given"},
        {{"-s", "-o", "", "a"},       "the name given to --output is empty"},
        {{"-s", ""},                  "a file operand is empty"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const LinuxCommand command = parseLinuxCommandLine(c.arguments);
        EXPECT_EQ(command.request, LinuxRequest::UsageError)
            << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(command.problem, c.problem) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace quolt
