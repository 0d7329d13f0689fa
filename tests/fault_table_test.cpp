// Faults around a job, run against the real program, one row each: a setup
// in a scratch directory, a command, and what must hold afterwards (the
// source's bytes and identity, every link, the destination, what is left
// behind, the exit status and the message). Whatever happens, a file holds
// either its old bytes or the complete result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/engine_jobs.h"
#include "support/fault_fixtures.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::BODIES;
using test::joined;
using test::noTemporaryFileIn;
using test::readFile;
using test::RunResult;
using test::RunSetup;
using test::sanitized;
using test::statusOf;
using test::writeFile;

bool runningAsRoot() { return geteuid() == 0; }

// Makes the run that of the ordinary user nobody; the reason to skip the row
// when that cannot be done here.
std::string runAsNobody(RunSetup& run) {
    if (!runningAsRoot() || std::system("command -v setpriv >/dev/null") != 0) {
        return "needs root and setpriv";
    }
    run.prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    return "";
}

// A row of the table. The runner checks status, message and leftovers; a
// row's check looks at its files. A setup that returns a reason skips the
// row (a capability the machine lacks).
struct FaultRow {
    const char* name;
    std::function<std::string(RunSetup&)> setup;  // "" when the row can run
    std::vector<std::string> arguments;
    int status;
    std::string message;  // a piece of standard error; "" for none at all
    std::function<void(const RunResult&)> check;
    bool leavesTemporaryFile = false;  // the result stays in QUOLT.FM0
};

// How a failing row is named in the report.
void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

// A regular file with the original bytes, the usual source.
std::string plainSource(RunSetup&) {
    writeFile("src", BODIES.original);
    return "";
}

const FaultRow ROWS[] = {
    {"the spelling typed wins over a case twin as the source",
     [](RunSetup&) {
         writeFile("a.txt", BODIES.original);
         writeFile("A.TXT", "twin");
         return "";
     },
     {"/S a.txt /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("a.txt"), BODIES.scrambled);
         EXPECT_EQ(readFile("A.TXT"), "twin");
     }},
    {"the spelling typed wins over a case twin as the destination",
     [](RunSetup&) {
         writeFile("s", BODIES.original);
         writeFile("out.bin", "lower");
         writeFile("OUT.BIN", "upper");
         return "";
     },
     {"/S s out.bin /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("out.bin"), BODIES.scrambled);
         EXPECT_EQ(readFile("OUT.BIN"), "upper");
         EXPECT_EQ(readFile("s"), BODIES.original);
     }},
    {"a name outside code page 437",
     [](RunSetup&) {
         writeFile("\xe6\x97\xa5\xe6\x9c\xac.txt", BODIES.original);
         writeFile("ab.txt", "same length, other name");
         return "";
     },
     {"/S \xe6\x97\xa5\xe6\x9c\xac.txt /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("\xe6\x97\xa5\xe6\x9c\xac.txt"), BODIES.scrambled);
         EXPECT_EQ(readFile("ab.txt"), "same length, other name");
     }},
    {"two names the program keeps as the same text are two files",
     [](RunSetup&) {
         writeFile("\xe6\x97\xa5\xe6\x9c\xac.txt", BODIES.original);
         return "";
     },
     {"/S \xe6\x97\xa5\xe6\x9c\xac.txt \xe4\xb8\xad\xe5\x9b\xbd.txt /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("\xe6\x97\xa5\xe6\x9c\xac.txt"), BODIES.original);
         EXPECT_EQ(readFile("\xe4\xb8\xad\xe5\x9b\xbd.txt"), BODIES.scrambled);
     }},
    {"a new file gets the spelling typed, found without regard to case later",
     [](RunSetup&) {
         writeFile("notes.txt", BODIES.original);
         return "";
     },
     {"/S NOTES.TXT notes.scr /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("notes.scr"), BODIES.scrambled);
         EXPECT_FALSE(fs::exists("NOTES.SCR"));
         EXPECT_EQ(test::runQuolt({"/U Notes.Scr /pw/"}).status, 0);
         EXPECT_EQ(readFile("notes.scr"), BODIES.original);
     }},
    {"closed standard output: the echo never reaches the source",
     [](RunSetup& run) {
         run.closeStandardOutput = true;
         return plainSource(run);
     },
     {"/S src /pw/"},
     0,
     "",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.scrambled); }},
    {"closed standard input and output with a destination",
     [](RunSetup& run) {
         run.closeStandardInput = true;
         run.closeStandardOutput = true;
         return plainSource(run);
     },
     {"/S src dst /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("dst"), BODIES.scrambled);
         EXPECT_EQ(readFile("src"), BODIES.original);
     }},
    {"root overwrites another user's file: owner, group and mode stay",
     [](RunSetup& run) {
         if (!runningAsRoot()) {
             return std::string("needs root");
         }
         plainSource(run);
         EXPECT_EQ(chown("src", 65534, 65534), 0);
         chmod("src", 0640);
         return std::string();
     },
     {"/S src /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
         const struct stat info = statusOf("src");
         EXPECT_EQ(info.st_uid, 65534U);
         EXPECT_EQ(info.st_gid, 65534U);
         EXPECT_EQ(info.st_mode & 07777, 0640U);
     }},
    {"an ordinary user may write the directory but not the file",
     [](RunSetup& run) {
         if (std::string skip = runAsNobody(run); !skip.empty()) {
             return skip;
         }
         plainSource(run);
         chmod(".", 0777);
         chmod("src", 0644);
         return std::string();
     },
     {"/S src /pw/"},
     1,
     "may not be written",
     [](const RunResult&) {
         EXPECT_EQ(readFile("src"), BODIES.original);
         EXPECT_EQ(statusOf("src").st_uid, 0U);
         EXPECT_EQ(readFile("QUOLT.FM0"), BODIES.scrambled);
     },
     true},
    {"an ordinary user who may write another user's file: written in place",
     [](RunSetup& run) {
         if (std::string skip = runAsNobody(run); !skip.empty()) {
             return skip;
         }
         plainSource(run);
         chmod(".", 0777);
         EXPECT_EQ(chown("src", 0, 65534), 0);
         chmod("src", 0664);
         return std::string();
     },
     {"/S src /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
         const struct stat info = statusOf("src");
         EXPECT_EQ(info.st_uid, 0U);
         EXPECT_EQ(info.st_gid, 65534U);
         EXPECT_EQ(info.st_mode & 07777, 0664U);
     }},
    {"a writable destination in a directory the user may not add to",
     [](RunSetup& run) {
         if (std::string skip = runAsNobody(run); !skip.empty()) {
             return skip;
         }
         plainSource(run);
         chmod(".", 0777);
         fs::create_directory("locked");
         writeFile("locked/dst", "old");
         chmod("locked/dst", 0666);
         chmod("locked", 0755);
         return std::string();
     },
     {"/S src locked\\dst /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("locked/dst"), BODIES.scrambled);
         EXPECT_EQ(statusOf("locked/dst").st_uid, 0U);
         EXPECT_TRUE(noTemporaryFileIn("locked"));
     }},
    {"a source with another hard link: every name shows the result",
     [](RunSetup& run) {
         plainSource(run);
         fs::create_hard_link("src", "link");
         return "";
     },
     {"/S src /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
         EXPECT_EQ(readFile("link"), BODIES.scrambled);
         EXPECT_EQ(statusOf("src").st_ino, statusOf("link").st_ino);
     }},
    {"the source's hard link named as the destination",
     [](RunSetup& run) {
         plainSource(run);
         fs::create_hard_link("src", "link");
         return "";
     },
     {"/S src link /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("link"), BODIES.scrambled);
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
     }},
    {"a destination with another hard link",
     [](RunSetup& run) {
         plainSource(run);
         writeFile("dst", "old");
         chmod("dst", 0600);
         fs::create_hard_link("dst", "other");
         return "";
     },
     {"/S src dst /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("dst"), BODIES.scrambled);
         EXPECT_EQ(readFile("other"), BODIES.scrambled);
         EXPECT_EQ(statusOf("dst").st_mode & 07777, 0600U);
     }},
    {"an existing destination keeps its mode, owner and group",
     [](RunSetup& run) {
         plainSource(run);
         writeFile("dst", "old");
         chmod("dst", 0604);
         if (runningAsRoot()) {
             EXPECT_EQ(chown("dst", 65534, 65534), 0);
         }
         return "";
     },
     {"/S src dst /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("dst"), BODIES.scrambled);
         const struct stat info = statusOf("dst");
         EXPECT_EQ(info.st_mode & 07777, 0604U);
         if (runningAsRoot()) {
             EXPECT_EQ(info.st_uid, 65534U);
         }
     }},
    {"a failing job leaves an existing destination as it was",
     [](RunSetup& run) {
         plainSource(run);
         writeFile("OUT.BIN", "keep me");
         run.fileSizeLimit = 4096;
         return "";
     },
     {"/S src out.bin /pw/"},
     1,
     "Write failed",
     [](const RunResult&) {
         EXPECT_EQ(readFile("OUT.BIN"), "keep me");
         EXPECT_FALSE(fs::exists("out.bin"));
     }},
    {"a failing overwrite leaves the source",
     [](RunSetup& run) {
         run.fileSizeLimit = 4096;
         return plainSource(run);
     },
     {"/S src /pw/"},
     1,
     "Write failed",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.original); }},
    {"a FIFO as the destination is refused at once",
     [](RunSetup& run) {
         plainSource(run);
         EXPECT_EQ(mkfifo("fifo", 0600), 0);
         run.killAfterSeconds = 20;  // a hang shows as a kill, not as a stuck suite
         return "";
     },
     {"/S src fifo /pw/"},
     1,
     "not a regular file",
     [](const RunResult&) {
         EXPECT_TRUE(S_ISFIFO(statusOf("fifo").st_mode));
         EXPECT_EQ(readFile("src"), BODIES.original);
     }},
    {"the byte view of a FIFO does not wait for a writer",
     [](RunSetup& run) {
         EXPECT_EQ(mkfifo("fifo", 0600), 0);
         // View, byte by byte, the FIFO, the page's key, exit.
         run.stdinBytes = "72fifo\nk0";
         run.killAfterSeconds = 20;
         return "";
     },
     {},
     -1,
     "",
     [](const RunResult& run) {
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_TRUE(S_ISFIFO(statusOf("fifo").st_mode));
     }},
    {"a device as the destination is refused",
     plainSource,
     {"/S src \\dev\\full /pw/"},
     1,
     "not a regular file",
     [](const RunResult&) { EXPECT_TRUE(fs::exists("/dev/full")); }},
    {"end of input at the password prompt: no password, nothing done",
     plainSource,
     {"/S src"},
     1,
     "input ended",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.original); }},
    {"a password of 300 characters in the token counts by its first 255",
     plainSource,
     {joined({"/S src dst /", std::string(45, 'q') + std::string(255, 'p'), "/"})},
     0,
     "only the first 255 characters of the password are used",
     [](const RunResult&) {
         EXPECT_EQ(readFile("dst"),
                   test::referenceTransform(BODIES.original, Direction::Scramble,
                                            std::string(45, 'q') + std::string(210, 'p')));
     }},
    {"a password of 255 bytes is taken",
     plainSource,
     {joined({"/S src dst /", std::string(255, 'p'), "/"})},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("dst"), test::referenceTransform(BODIES.original, Direction::Scramble,
                                                             std::string(255, 'p')));
     }},
    {"a Cyrillic password is refused",
     plainSource,
     {"/S src /\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c/"},
     1,
     "outside code page 437",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.original); }},
    {"a Cyrillic second password at the prompt is refused",
     [](RunSetup& run) {
         run.stdinBytes = "one\n\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\n";
         return plainSource(run);
     },
     {"/DS src"},
     1,
     "outside code page 437",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.original); }},
    {"a password too long for the prompt's line counts by its first 255 characters",
     [](RunSetup& run) {
         run.stdinBytes = std::string(45, 'q') + std::string(255, 'p') + "\n";
         return plainSource(run);
     },
     {"/S src dst"},
     0,
     "only the first 255 characters of the password are used",
     [](const RunResult&) {
         EXPECT_EQ(readFile("dst"),
                   test::referenceTransform(BODIES.original, Direction::Scramble,
                                            std::string(45, 'q') + std::string(210, 'p')));
     }},
    {"a read-only source keeps its bytes; the result stays aside",
     [](RunSetup& run) {
         plainSource(run);
         chmod("src", 0444);
         return "";
     },
     {"/S src /pw/"},
     1,
     "read-only",
     [](const RunResult&) {
         EXPECT_EQ(readFile("src"), BODIES.original);
         EXPECT_EQ(readFile("QUOLT.FM0"), BODIES.scrambled);
     },
     true},
    {"an immutable source from the menu is told before the menu returns",
     [](RunSetup& run) {
         plainSource(run);
         if (std::system("chattr +i src 2>/dev/null") != 0) {
             return std::string("the file system has no immutable files");
         }
         // Scramble, the name, overwrite, the password, the job's key, exit.
         run.stdinBytes = "1src\n\npw\nk0";
         return std::string();
     },
     {},
     -1,
     "",
     [](const RunResult& run) {
         EXPECT_EQ(std::system("chattr -i src"), 0);
         EXPECT_EQ(readFile("src"), BODIES.original);
         const std::size_t told = run.out.find("may not be written");
         ASSERT_NE(told, std::string::npos) << run.out;
         EXPECT_NE(run.out.find("Press any key to continue...", told), std::string::npos);
         EXPECT_EQ(readFile("QUOLT.FM0"), BODIES.scrambled);
     },
     true},
    {"an append-only source is not replaced, for root too",
     [](RunSetup& run) {
         plainSource(run);
         if (std::system("chattr +a src 2>/dev/null") != 0) {
             return std::string("the file system has no append-only files");
         }
         return std::string();
     },
     {"/S src /pw/"},
     1,
     "may not be written",
     [](const RunResult&) {
         EXPECT_EQ(std::system("chattr -a src"), 0);
         EXPECT_EQ(readFile("src"), BODIES.original);
         EXPECT_EQ(readFile("QUOLT.FM0"), BODIES.scrambled);
     },
     true},
    {"the menu's prompts keep the spelling typed",
     [](RunSetup& run) {
         writeFile("a.txt", BODIES.original);
         writeFile("A.TXT", "twin");
         // Scramble a.txt into new.Bin, the job's key, exit.
         run.stdinBytes = "1a.txt\nnew.Bin\npw\nk0";
         return "";
     },
     {},
     -1,
     "",
     [](const RunResult& run) {
         EXPECT_EQ(run.err, "");
         EXPECT_EQ(readFile("new.Bin"), BODIES.scrambled);
         EXPECT_EQ(readFile("a.txt"), BODIES.original);
         EXPECT_EQ(readFile("A.TXT"), "twin");
     }},
    {"a refused password in the menu is told on the job's screen",
     [](RunSetup& run) {
         plainSource(run);
         run.stdinBytes = "1src\n\n\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\nk0";
         return "";
     },
     {},
     -1,
     "",
     [](const RunResult& run) {
         const std::size_t told = run.out.find("outside code page 437");
         ASSERT_NE(told, std::string::npos) << run.out;
         EXPECT_NE(run.out.find("Press any key to continue...", told), std::string::npos);
         EXPECT_EQ(readFile("src"), BODIES.original);
     }},
    {"a symbolic link planted as the temporary file is not followed",
     [](RunSetup& run) {
         plainSource(run);
         writeFile("victim", "precious");
         fs::create_symlink("victim", "QUOLT.FM0");
         return "";
     },
     {"/S src /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("victim"), "precious");
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
     }},
    {"a stale temporary file of another user is made afresh",
     [](RunSetup& run) {
         plainSource(run);
         writeFile("QUOLT.FM0", "stale");
         if (runningAsRoot()) {
             EXPECT_EQ(chown("QUOLT.FM0", 65534, 65534), 0);
         }
         return "";
     },
     {"/S src /pw/"},
     0,
     "",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.scrambled); }},
    {"a source through a symbolic link: its target replaced, the link kept",
     [](RunSetup&) {
         fs::create_directory("data");
         writeFile("data/target", BODIES.original);
         fs::create_symlink("data/target", "link");
         return "";
     },
     {"/S link /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_TRUE(fs::is_symlink("link"));
         EXPECT_EQ(readFile("data/target"), BODIES.scrambled);
         EXPECT_TRUE(noTemporaryFileIn("data"));
     }},
    {"a pattern as the source passes the test but is never opened",
     [](RunSetup&) {
         writeFile("s1.txt", "one");
         return "";
     },
     {"/S s*.txt /pw/"},
     1,
     "Cannot open the source file",
     [](const RunResult&) { EXPECT_EQ(readFile("s1.txt"), "one"); }},
};

class FaultTable : public testing::TestWithParam<FaultRow> {};

TEST_P(FaultTable, LeavesEveryFileWholeAndSaysWhatHappened) {
    const FaultRow& row = GetParam();
    test::ScratchDirectory scratch;
    RunSetup run;
    const std::string skip = row.setup(run);
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    const RunResult result = test::runQuoltWith(row.arguments, run);
    if (row.status >= 0) {
        EXPECT_EQ(result.status, row.status) << result.err;
        if (row.message.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        }
    }
    row.check(result);
    if (row.leavesTemporaryFile) {
        fs::remove("QUOLT.FM0");
    }
    EXPECT_TRUE(noTemporaryFileIn(".")) << row.name;
}

std::string rowName(const testing::TestParamInfo<FaultRow>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return joined({std::to_string(info.index), "_", name});
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, testing::ValuesIn(ROWS), rowName);

}  // namespace
}  // namespace quolt
