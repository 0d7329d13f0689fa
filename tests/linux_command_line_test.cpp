// The Linux command line as a pure function: which runs take it, the record
// each set of arguments gives, and the usage errors.
#include "linux_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quolt {
namespace {

using Arguments = std::vector<std::string>;

// Pins the test that sends a run to this parser: the first argument has to start with a dash and
// carry something after it. "--" alone already qualifies, although parsing it would find neither
// an operation nor a file. An empty argument list must give false, so the function may not read
// the first element before checking that there is one.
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
        // EXPECT rather than ASSERT, so a failing row doesn't hide the rows after it. The printed
        // arguments identify the row, since the loop has no index.
        EXPECT_EQ(usesLinuxCommandLine(c.arguments), c.linux)
            << ::testing::PrintToString(c.arguments);
    }
}

// The fields a run's record is checked on, one string for a compact table.
std::string summary(const LinuxCommand& c) {
    // The parts are appended in a fixed order, whatever order the options were typed in. "-uvc"
    // therefore comes out as "u c v", and "-sfo out in" as "s o=out f [in]". The expected strings
    // in the table have to follow this order.
    std::string s;
    // Recover has no letter of its own and would show as "-", the same as an operation that wasn't
    // set. The fields that belong to recovery are left out as well, so the recovery test compares
    // the record directly.
    s += c.operation == Operation::Scramble     ? "s"
         : c.operation == Operation::Unscramble ? "u"
                                                : "-";
    s += c.twoPasswords ? "d" : "";
    // The flag decides, not the text, so an output name that was given but empty would still show
    // as " o=".
    s += c.hasOutput ? " o=" + c.output : "";
    s += c.force ? " f" : "";
    s += c.toStandardOutput ? " c" : "";
    // Quiet and verbose are written independently, so a record with both set would read " q v".
    // This is how the "-sqv" and "-svq" rows prove that the later option clears the earlier one.
    s += c.quiet ? " q" : "";
    s += c.verbose ? " v" : "";
    s += c.recursive ? " r" : "";
    switch (c.passwordSource) {
        // The default source leaves no mark. A row whose expected text has no "file=", "fd=" or
        // "env=" thus also checks that no password option was picked up by mistake.
        case PasswordSource::Terminal: break;
        case PasswordSource::File: s += " file=" + c.passwordFile; break;
        case PasswordSource::Descriptor: s += " fd=" + std::to_string(c.passwordDescriptor); break;
        case PasswordSource::Environment: s += " env=" + c.passwordVariable; break;
    }
    for (const std::string& file : c.files) {
        // Brackets keep operand boundaries visible: one file named "a b" gives " [a b]", two files
        // give " [a] [b]". Order is kept, so the rows check that operands stay in the sequence
        // typed.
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
        {{"-s", "--recu", "dir"},                      "s r [dir]"},  // "--rec" is --recover too
        {{"-so", "out", "--", "--"},                   "s o=out [--]"},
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

// Parsing stops at the first help or version option, before later arguments are looked at and
// before the checks on the whole command. In "-shx" the h is reached first and the unknown x is
// never seen; in "-sxh" the x comes first and wins. "-Vo" likewise answers before o can miss its
// value.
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
        // Only the request is compared; the other fields of an early answer are not part of what
        // this test fixes.
        EXPECT_EQ(parseLinuxCommandLine(c.arguments).request, c.request)
            << ::testing::PrintToString(c.arguments);
    }
}

// One command mixes the three kinds of evidence to show that they land in a single list, in the
// order typed, and not grouped by option.
TEST(LinuxCommandLine, RecoverTakesItsEvidence) {
    using Kind = KnownEvidence::Kind;
    const LinuxCommand command = parseLinuxCommandLine(
        {"--recover", "--known=12:caf\xc3\xa9:x", "--known-hex=0:89504E47", "--known-file=head.bin",
         "--known-file=part@1024", "--known-file=mail@home", "--length=3-9", "--all",
         "--password-out=pw", "-o", "out", "-f", "--text", "old.scr"});
    // ASSERT, because the fields checked below mean little if the command was refused.
    ASSERT_EQ(command.request, LinuxRequest::Run) << command.problem;
    EXPECT_EQ(command.operation, Operation::Recover);
    EXPECT_EQ(command.files, std::vector<std::string>{"old.scr"});
    struct Expected {
        Kind kind;
        long long offset;
        // Holds decoded bytes for the hex option: 89504E47 becomes 0x89, then 'P', 'N', 'G'. The
        // values come from plain literals, so a zero byte in one would cut the expected string
        // short.
        std::string value;
    };
    // clang-format off
    const Expected expected[] = {
        {Kind::Typed, 12,   "caf\xc3\xa9:x"},     // the text after the first colon, as typed
        {Kind::Bytes, 0,    "\x89PNG"},
        {Kind::File,  0,    "head.bin"},
        {Kind::File,  1024, "part"},
        {Kind::File,  0,    "mail@home"},       // no number after the "@": all of it is the name
    };
    // clang-format on
    ASSERT_EQ(command.known.size(), std::size(expected));
    // Indexing both lists with one counter relies on the size check above, which ends the test
    // when they differ.
    for (std::size_t i = 0; i < command.known.size(); ++i) {
        EXPECT_EQ(command.known[i].kind, expected[i].kind) << i;
        EXPECT_EQ(command.known[i].offset, expected[i].offset) << i;
        EXPECT_EQ(command.known[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(command.shortestLength, 3);
    EXPECT_EQ(command.longestLength, 9);
    EXPECT_TRUE(command.all && command.text && command.force && command.hasOutput);
    EXPECT_EQ(command.passwordOut, "pw");
    // One length alone, and the whole range without --length.
    EXPECT_EQ(parseLinuxCommandLine({"--recover", "--length=7", "f"}).longestLength, 7);
    // A single number sets both ends: "--length=7" gives 7 to 7.
    EXPECT_EQ(parseLinuxCommandLine({"--recover", "--length=7", "f"}).shortestLength, 7);
    EXPECT_EQ(parseLinuxCommandLine({"--recover", "f"}).longestLength, 255);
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
        {{"--pass=x", "-s", "a"},     "option '--pass' is ambiguous; possibilities: '--password-file' '--password-fd' '--password-env' '--password-out'"},
        {{"-s", "a", "-o"},           "option requires an argument -- 'o'"},
        {{"-s", "a", "--output"},     "option '--output' requires an argument"},
        {{"-s", "--force=yes", "a"},  "option '--force' doesn't allow an argument"},
        {{"-s"},                      "missing file operand"},
        {{"-s", "--"},                "missing file operand"},
        {{"-d", "a"},                 "one of -s (--scramble), -u (--unscramble) and --recover is required"},
        {{"-su", "a"},                "--scramble and --unscramble cannot be combined"},
        {{"-s", "-o", "x", "a", "b"}, "--output takes a single FILE"},
        {{"-sc", "-o", "x", "a"},     "--output and --stdout cannot be combined"},
        {{"-sr", "-o", "x", "dir"},   "--output and --recursive cannot be combined"},
        {{"-s", "-"},                 "FILE '-' (standard input) needs --output or --stdout"},
        {{"-sc", "-", "-"},           "standard input ('-') can be read only once"},
        {{"-sc", "a", "b"},           "--stdout takes a single FILE"},
        {{"-uc", "--", "a", "-c"},    "--stdout takes a single FILE"},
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
        {{"--recover", "-s", "a"},    "--recover cannot be combined with --scramble or --unscramble"},
        {{"-u", "--recover", "a"},    "--recover cannot be combined with --scramble or --unscramble"},
        {{"--recover", "a", "b"},     "--recover takes a single FILE"},
        {{"--recover"},               "missing file operand"},
        {{"--recover", "-"},          "--recover needs the name of a FILE"},
        {{"--recover", "-c", "a"},    "--recover and --stdout cannot be combined"},
        {{"--recover", "--password-env=P", "a"}, "--recover takes no password"},
        {{"-s", "--rec", "a"},        "option '--rec' is ambiguous; possibilities: '--recursive' '--recover'"},
        {{"--recover", "-r", "a"},    "--recover and --recursive cannot be combined"},
        {{"--recover", "-o", "x", "--password-out=x", "a"}, "--password-out and --output name the same file"},
        {{"-u", "--text", "a"},       "--text, --known, --known-hex, --known-file, --length, --all and --password-out go with --recover only"},
        {{"-s", "--password-out=p", "a"}, "--text, --known, --known-hex, --known-file, --length, --all and --password-out go with --recover only"},
        {{"--recover", "--known=x", "a"},    "--known takes OFFSET:TEXT, with OFFSET a number of bytes: 'x'"},
        {{"--recover", "--known=-1:x", "a"}, "--known takes OFFSET:TEXT, with OFFSET a number of bytes: '-1:x'"},
        {{"--recover", "--known=4:", "a"},   "nothing is given after the offset of --known: '4:'"},
        {{"--recover", "--known-hex=0:8", "a"},  "--known-hex takes two hex digits a byte: '0:8'"},
        {{"--recover", "--known-hex=0:zz", "a"}, "--known-hex takes two hex digits a byte: '0:zz'"},
        {{"--recover", "--length=0-5", "a"},  "--length takes MIN-MAX or N, lengths from 1 to 255: '0-5'"},
        {{"--recover", "--length=9-5", "a"},  "--length takes MIN-MAX or N, lengths from 1 to 255: '9-5'"},
        {{"--recover", "--length=1-256", "a"}, "--length takes MIN-MAX or N, lengths from 1 to 255: '1-256'"},
        {{"--recover", "--known-file=@3", "a"}, "the name given to --known-file is empty"},
        {{"--kn=0:a", "--recover", "a"}, "option '--kn' is ambiguous; possibilities: '--known' '--known-hex' '--known-file'"},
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
