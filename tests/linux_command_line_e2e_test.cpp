// The real program driven by its Linux command line: many files, outputs,
// standard input, every password source, the prompts on a terminal, names
// the old command line cannot take, and the same bytes as the old one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pass_runner.h"
#include "support/engine_jobs.h"
#include "support/terminal_screen.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::namesHere;
using test::readFile;
using test::runQuolt;
using test::writeFile;

const std::string SOURCE = test::everyByte(5000);

// Two byte strings compared by length and first difference, not printed.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                         << ", first difference at " << at;
}

// The bytes the old command line makes of SOURCE with a tail such as
// "/S %s /pw/" (the file's name put in for %s).
std::string oldResult(const std::string& tailPattern, const std::string& source = SOURCE) {
    writeFile("old.bin", source);
    std::string tail = tailPattern;
    tail.replace(tail.find("%s"), 2, "old.bin");
    const test::RunResult run = runQuolt({tail});
    EXPECT_EQ(run.status, 0) << tail << "\n" << run.err;
    const std::string result = readFile("old.bin");
    fs::remove("old.bin");
    return result;
}

// Runs with the password(s) in the variable PW.
test::RunResult runWithPassword(std::vector<std::string> arguments, const std::string& password,
                                const std::string& stdinBytes = "") {
    arguments.insert(arguments.begin() + 1, "--password-env=PW");
    return runQuolt(arguments, stdinBytes, ".", {"PW=" + password});
}

TEST(LinuxCommandLineRun, GivesTheOldCommandLinesBytesForTheFourOperations) {
    test::ScratchDirectory scratch;
    struct Case {
        std::vector<std::string> options;
        std::string password;  // one line, or two for -d
        std::string oldTail;
    };
    // The source is every byte value in turn, so an unscramble of it reads
    // as no kind of file: --no-check writes it.
    // clang-format off
    const Case cases[] = {
        {{"-s"},   "mopel",         "/S %s /mopel/"},
        {{"-u", "--no-check"},  "mopel",         "/U %s /mopel/"},
        {{"-sd"},  "mopel\ndune",   "/DS %s /1mopel/2dune/"},
        {{"-ud", "--no-check"}, "mopel\ndune\n", "/DU %s /1mopel/2dune/"},
        {{"-s"},  "caf\xc3\xa9 au lait", "/S %s /caf\xc3\xa9 au lait/"},  // converted alike
    };
    // clang-format on
    for (const Case& c : cases) {
        writeFile("f.bin", SOURCE);
        std::vector<std::string> arguments = c.options;
        arguments.push_back("f.bin");
        const test::RunResult run = runWithPassword(arguments, c.password);
        EXPECT_EQ(run.status, 0) << c.oldTail << "\n" << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(sameBytes(readFile("f.bin"), oldResult(c.oldTail))) << c.oldTail;
        EXPECT_EQ(namesHere(), std::vector<std::string>{"f.bin"});  // nothing left beside it
    }
}

TEST(LinuxCommandLineRun, ManyFilesGoOnPastOneThatFails) {
    test::ScratchDirectory scratch;
    writeFile("a.txt", SOURCE);
    fs::create_directory("dir");
    writeFile("c.txt", SOURCE.substr(7));
    const test::RunResult run =
        runWithPassword({"-sv", "a.txt", "missing.txt", "dir", "c.txt"}, "pw");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(sameBytes(readFile("a.txt"), oldResult("/S %s /pw/")));
    EXPECT_TRUE(sameBytes(readFile("c.txt"), oldResult("/S %s /pw/", SOURCE.substr(7))));
    // Those that cannot be done at all are told first.
    EXPECT_EQ(run.err,
              "quolt: missing.txt: No such file or directory\n"
              "quolt: dir: Is a directory (use -r for a tree)\n"
              "quolt: a.txt: scrambled\n"
              "quolt: c.txt: scrambled\n");
    EXPECT_EQ(namesHere(), (std::vector<std::string>{"a.txt", "c.txt", "dir"}));
}

// One run over files of one block, one block and a byte, and large and
// small in turn: each becomes the reference bytes of its own content.
// Every FILE is looked at before a password is asked: one that cannot be
// done is told before the prompt (here: before the run finds no terminal to
// ask on), and a run with none to do asks for nothing.
TEST(LinuxCommandLineRun, FilesThatCannotBeDoneAreToldBeforeAnyPassword) {
    test::ScratchDirectory scratch;
    writeFile("a.txt", SOURCE);
    fs::create_directory("dir");
    const std::string noTerminal =
        "quolt: no terminal to ask for the password on (use --password-file, --password-fd or "
        "--password-env)\n";
    struct Case {
        std::string script;
        std::string err;  // exactly
    };
    // clang-format off
    const Case cases[] = {
        {"setsid -w \"$Q\" -s missing.txt dir /dev/null",
            "quolt: missing.txt: No such file or directory\n"
            "quolt: dir: Is a directory (use -r for a tree)\n"
            "quolt: /dev/null: not a regular file\n"},
        {"setsid -w \"$Q\" -u a.txt missing.txt",
            "quolt: missing.txt: No such file or directory\n" + noTerminal},
        {"setsid -w \"$Q\" -sc a.txt/x",
            "quolt: a.txt/x: Not a directory\n"},
        {"setsid -w \"$Q\" -sr dir missing.txt",
            "quolt: missing.txt: No such file or directory\n" + noTerminal},
    };
    // clang-format on
    for (const Case& c : cases) {
        const test::RunResult run = test::runShell(c.script);
        EXPECT_EQ(run.status, 1) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
    }
    EXPECT_TRUE(sameBytes(readFile("a.txt"), SOURCE));
}

// -q leaves only the errors: no word of a file done once, nor of a
// password cut, while a file that cannot be done is still told.
TEST(LinuxCommandLineRun, QuietTellsOnlyErrors) {
    test::ScratchDirectory scratch;
    const std::string password(256, 'x');
    const std::string scrambled = oldResult("/S %s /" + password.substr(0, 255) + "/");
    writeFile("a.txt", SOURCE);
    fs::create_hard_link("a.txt", "b.txt");
    test::RunResult run = runWithPassword({"-sq", "a.txt", "b.txt", "a.txt"}, password);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(sameBytes(readFile("a.txt"), scrambled));
    run = runWithPassword({"-uqf", "a.txt", "missing.txt"}, password);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quolt: missing.txt: No such file or directory\n");
    EXPECT_TRUE(sameBytes(readFile("a.txt"), SOURCE));
    // Without -q each is told.
    run = runWithPassword({"-s", "a.txt", "b.txt"}, password);
    EXPECT_EQ(run.err,
              "quolt: only the first 255 characters of the password are used\n"
              "quolt: b.txt: the same file as a.txt, done once\n");
}

// True once the process waits for a lock another holds (the kernel lists
// its request as blocked), within a generous deadline.
bool waitUntilBlockedOnLock(pid_t pid) {
    const std::string mark = " " + std::to_string(pid) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string locks = readFile("/proc/locks");
        std::size_t at = 0;
        while ((at = locks.find("-> FLOCK", at)) != std::string::npos) {
            const std::size_t end = locks.find('\n', at);
            if (locks.substr(at, end - at).find(mark) != std::string::npos) {
                return true;
            }
            at = end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// -q waits for another job's file without a word.
TEST(LinuxCommandLineRun, QuietWaitsForAnotherJobWithoutAWord) {
    test::ScratchDirectory scratch;
    writeFile("a.txt", SOURCE);
    const int holder = open("a.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_SH), 0);  // as a job that reads it
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid =
        test::startQuoltWith({"-sq", "--password-env=PW", "a.txt"}, {"PW=pw"}, -1, err);
    close(err);
    EXPECT_TRUE(waitUntilBlockedOnLock(pid));
    close(holder);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile("err.txt"), "");
    EXPECT_TRUE(sameBytes(readFile("a.txt"), oldResult("/S %s /pw/")));
}

TEST(LinuxCommandLineRun, FilesAlternatingInSizeEachBecomeTheirReferenceBytes) {
    test::ScratchDirectory scratch;
    const std::size_t block = PASS_BLOCK_BYTES;
    const std::vector<std::size_t> lengths = {5, block, block + 1, 4096, 2 * block + 3, 0, block};
    std::vector<std::string> arguments = {"-s"};
    std::vector<std::string> sources;
    const auto nameOf = [](std::size_t i) { return std::string(1, static_cast<char>('a' + i)); };
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::string source = test::everyByte(lengths[i]);
        for (char& c : source) {
            c = static_cast<char>(c + static_cast<char>(i * 53 + 7));
        }
        arguments.push_back(nameOf(i));
        writeFile(arguments.back(), source);
        sources.push_back(source);
    }
    const test::RunResult run = runWithPassword(arguments, "pw");
    EXPECT_EQ(run.status, 0) << run.err;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_TRUE(sameBytes(readFile(nameOf(i)),
                              test::referenceTransform(sources[i], Direction::Scramble, "pw")))
            << lengths[i];
    }
}

TEST(LinuxCommandLineRun, AReadOnlyFileIsRefusedAndLeftAsItIs) {
    test::ScratchDirectory scratch;
    writeFile("ro.txt", SOURCE);
    fs::permissions("ro.txt", fs::perms::owner_read);
    const test::RunResult run = runWithPassword({"-s", "ro.txt"}, "pw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quolt: ro.txt: the file is read-only\n");
    EXPECT_TRUE(sameBytes(readFile("ro.txt"), SOURCE));
    EXPECT_EQ(namesHere(), std::vector<std::string>{"ro.txt"});
}

TEST(LinuxCommandLineRun, OutputIsRefusedWhenItExistsUnlessForced) {
    test::ScratchDirectory scratch;
    writeFile("in.txt", SOURCE);
    const std::string scrambled = oldResult("/S %s /pw/");
    EXPECT_EQ(runWithPassword({"-s", "-o", "out.scr", "in.txt"}, "pw").status, 0);
    EXPECT_TRUE(sameBytes(readFile("out.scr"), scrambled));
    EXPECT_TRUE(sameBytes(readFile("in.txt"), SOURCE));

    writeFile("out.scr", "keep me");
    fs::permissions("out.scr", fs::perms::owner_read | fs::perms::owner_write);
    const test::RunResult refused = runWithPassword({"-s", "-o", "out.scr", "in.txt"}, "pw");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quolt: in.txt: the output out.scr exists (--force replaces it)\n");
    EXPECT_TRUE(sameBytes(readFile("out.scr"), "keep me"));

    // Forced, the output is replaced and keeps its permissions; an output
    // that is the input itself is replaced safely too.
    EXPECT_EQ(runWithPassword({"-sf", "--output=out.scr", "in.txt"}, "pw").status, 0);
    EXPECT_TRUE(sameBytes(readFile("out.scr"), scrambled));
    EXPECT_EQ(fs::status("out.scr").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(runWithPassword({"-uf", "--no-check", "-o", "out.scr", "out.scr"}, "pw").status, 0);
    EXPECT_TRUE(sameBytes(readFile("out.scr"), SOURCE));
    EXPECT_EQ(namesHere(), (std::vector<std::string>{"in.txt", "out.scr"}));
}

TEST(LinuxCommandLineRun, StandardOutputAndStandardInput) {
    test::ScratchDirectory scratch;
    const std::string scrambled = oldResult("/S %s /pw/");
    writeFile("in.txt", SOURCE);
    // -c leaves the file as it is.
    test::RunResult run = runWithPassword({"-sc", "in.txt"}, "pw");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(sameBytes(run.out, scrambled));
    EXPECT_TRUE(sameBytes(readFile("in.txt"), SOURCE));
    // A pipe is spooled; a regular file is read from where it stands.
    run = runWithPassword({"-sc", "-"}, "pw", SOURCE);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(sameBytes(run.out, scrambled));
    run = test::runShell("PW=pw \"$Q\" -sc --password-env=PW - < in.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(sameBytes(run.out, scrambled));
    writeFile("out.scr", scrambled);
    run = test::runShell("PW=pw \"$Q\" -uf -o back.txt --password-env=PW - < out.scr");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(sameBytes(readFile("back.txt"), SOURCE));
    // An empty input gives an empty output.
    run = runWithPassword({"-sc", "-"}, "pw");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

// Standard output as Unix tools treat it: a closed one is an error, a reader
// that goes away ends a -c run as it ends cat, every other refusal is told
// in the system's words. The old command line's echo is no result: its
// reader going away stops the echo only.
TEST(LinuxCommandLineRun, EveryEdgeOfStandardOutput) {
    test::ScratchDirectory scratch;
    const std::string big = test::everyByte(4 << 20);
    writeFile("big", big);
    ASSERT_EQ(runWithPassword({"-s", "-o", "expected", "big"}, "pw").status, 0);
    const std::string expected = readFile("expected");
    writeFile("limited", "");
    struct Case {
        std::string script;  // sh
        int status;          // the program's exit status
        std::string err;     // its standard error, exactly
        std::string file;    // big afterwards (the old command line's job)
    };
    // The program's status, also from the left of a pipe.
    const std::string status = " 2>err; echo $? >status) ";
    // clang-format off
    const Case cases[] = {
        {"(PW=pw \"$Q\" -sc --password-env=PW big >&-" + status, 1, "quolt: standard output is closed\n", big},
        {"(PW=pw \"$Q\" -sc --password-env=PW big" + status + "| head -c 10 >/dev/null", 141, "", big},
        {"(trap '' PIPE; PW=pw \"$Q\" -sc --password-env=PW big" + status + "| head -c 10 >/dev/null", 1,
                                                "quolt: big: Write failed: Broken pipe\n", big},
        {"(PW=pw \"$Q\" -sc --password-env=PW big >/dev/full" + status, 1,
                                                "quolt: big: Write failed: No space left on device\n", big},
        {"(ulimit -f 1; PW=pw \"$Q\" -sc --password-env=PW big >limited" + status, 1,
                                                "quolt: big: Write failed: File too large\n", big},
        {"(\"$Q\" --help >/dev/full" + status,    1, "quolt: write error: No space left on device\n", big},
        {"(\"$Q\" --version >/dev/full" + status, 1, "quolt: write error: No space left on device\n", big},
        {"(\"$Q\" '/S big /pw/'" + status + "| head -c 10 >/dev/null", 0, "", expected},
        {"(\"$Q\" '/S big /pw/' >/dev/full" + status, 0, "", expected},
    };
    // clang-format on
    for (const Case& c : cases) {
        writeFile("big", big);
        const test::RunResult run = test::runShell(c.script);
        EXPECT_EQ(run.status, 0) << c.script;
        EXPECT_EQ(readFile("status"), std::to_string(c.status) + "\n") << c.script;
        EXPECT_EQ(readFile("err"), c.err) << c.script;
        EXPECT_TRUE(sameBytes(readFile("big"), c.file)) << c.script;
        EXPECT_EQ(namesHere(),
                  (std::vector<std::string>{"big", "err", "expected", "limited", "status"}))
            << c.script;
    }
}

TEST(LinuxCommandLineRun, AFifoOrAProcessSubstitutionIsReadLikeAPipe) {
    test::ScratchDirectory scratch;
    const std::string scrambled = oldResult("/S %s /pw/");
    writeFile("in.txt", SOURCE);
    writeFile("in.scr", scrambled);
    struct Case {
        std::string script;    // run by sh, with PW set
        std::string expected;  // its standard output
    };
    // clang-format off
    const Case cases[] = {
        {"mkfifo p && { cat in.txt > p & } && \"$Q\" -sc --password-env=PW p", scrambled},
        {"cat in.txt | \"$Q\" -sc --password-env=PW /dev/fd/0",               scrambled},
        {"bash -c '\"$Q\" -sc --password-env=PW <(cat in.txt)'",               scrambled},
        // (-f: SOURCE, every byte value in turn, reads as no kind of file.)
        {"bash -c '\"$Q\" -uf -o back --password-env=PW <(cat in.scr) && cat back'", SOURCE},
        {"bash -c '\"$Q\" -sc --password-env=PW <(true)'",                     ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        const test::RunResult run = test::runShell("export PW=pw; " + c.script);
        EXPECT_EQ(run.status, 0) << c.script << "\n" << run.err;
        EXPECT_TRUE(sameBytes(run.out, c.expected)) << c.script;
        fs::remove("p");
        fs::remove("back");
    }
    // In place, a FIFO is refused without being opened (no writer comes).
    const test::RunResult inPlace =
        test::runShell("mkfifo p && PW=pw \"$Q\" -s --password-env=PW p; echo \"status $?\"");
    EXPECT_EQ(inPlace.out, "status 1\n");
    EXPECT_EQ(inPlace.err,
              "quolt: p: a FIFO cannot be replaced in place (--output or --stdout takes its "
              "result)\n");
    EXPECT_EQ(namesHere(), (std::vector<std::string>{"in.scr", "in.txt", "p"}));
}

TEST(LinuxCommandLineRun, RecursiveDoesEveryRegularFileOfATreeAndNoLinkTarget) {
    test::ScratchDirectory scratch;
    const std::string scrambled = oldResult("/S %s /pw/");
    const std::string scrambledTail = oldResult("/S %s /pw/", SOURCE.substr(9));
    fs::create_directories("tree/b/deep");
    fs::create_directory("tree/a");
    fs::create_directory("elsewhere");
    writeFile("outside.txt", SOURCE);
    writeFile("elsewhere/kept.txt", SOURCE);
    writeFile("tree/b/deep/one", SOURCE);
    writeFile("tree/b/Two", SOURCE.substr(9));
    writeFile("tree/a/three", SOURCE);
    writeFile("tree/top", SOURCE);
    fs::create_symlink("../../outside.txt", "tree/b/link");
    fs::create_symlink("../elsewhere", "tree/a/dirlink");
    ASSERT_EQ(mkfifo("tree/fifo", 0600), 0);  // passed over, never waited on

    const test::RunResult scramble = runWithPassword({"-srv", "tree/", "outside.txt"}, "pw");
    EXPECT_EQ(scramble.status, 0) << scramble.err;
    // Names sorted by their bytes ("Two" before "deep"), each as it was reached.
    EXPECT_EQ(scramble.err,
              "quolt: tree/a/three: scrambled\n"
              "quolt: tree/b/Two: scrambled\n"
              "quolt: tree/b/deep/one: scrambled\n"
              "quolt: tree/top: scrambled\n"
              "quolt: outside.txt: scrambled\n");
    EXPECT_TRUE(sameBytes(readFile("tree/b/deep/one"), scrambled));
    EXPECT_TRUE(sameBytes(readFile("tree/b/Two"), scrambledTail));
    EXPECT_TRUE(sameBytes(readFile("elsewhere/kept.txt"), SOURCE));
    EXPECT_TRUE(fs::is_symlink("tree/b/link"));
    EXPECT_TRUE(fs::is_symlink("tree/a/dirlink"));

    // Back again, the file outside by itself; -c gives the results in the
    // same order.
    const test::RunResult toOutput = runWithPassword({"-urc", "tree"}, "pw");
    EXPECT_EQ(toOutput.status, 0) << toOutput.err;
    EXPECT_TRUE(sameBytes(toOutput.out, SOURCE + SOURCE.substr(9) + SOURCE + SOURCE));
    // (-f: SOURCE reads as no kind of file.)
    const test::RunResult unscramble = runWithPassword({"-urf", "tree", "outside.txt"}, "pw");
    EXPECT_EQ(unscramble.status, 0) << unscramble.err;
    EXPECT_EQ(unscramble.err, "");
    for (const char* name :
         {"tree/b/deep/one", "tree/a/three", "tree/top", "outside.txt", "elsewhere/kept.txt"}) {
        EXPECT_TRUE(sameBytes(readFile(name), SOURCE)) << name;
    }
    EXPECT_TRUE(sameBytes(readFile("tree/b/Two"), SOURCE.substr(9)));

    // Without -r a directory is refused as ever; with it, a plain FILE is
    // done as one.
    const test::RunResult plain = runWithPassword({"-s", "tree", "outside.txt"}, "pw");
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, "quolt: tree: Is a directory (use -r for a tree)\n");
    EXPECT_TRUE(sameBytes(readFile("outside.txt"), scrambled));
}

TEST(LinuxCommandLineRun, RecursiveEntersNoOtherFileSystem) {
    test::ScratchDirectory scratch;
    // A file system of its own mounted inside the tree, and a directory of
    // the same file system bound there (which st_dev cannot tell), in a
    // mount namespace of the test's own where the system allows one.
    const test::RunResult run = test::runShell(
        "mkdir -p tree/sub tree/mounted tree/bound elsewhere && printf here > tree/sub/a && "
        "printf kept > elsewhere/c && "
        "exec unshare -rm sh -c 'mount -t tmpfs none tree/mounted || exit 77; "
        "mount --bind elsewhere tree/bound || exit 77; "
        "printf there > tree/mounted/b; PW=pw \"$Q\" -srv --password-env=PW tree; "
        "echo \"status $?\"; cat tree/mounted/b elsewhere/c' 2>&1");
    if (run.status != 0) {
        GTEST_SKIP() << "no mount namespace here: " << run.out;
    }
    EXPECT_EQ(run.out, "quolt: tree/sub/a: scrambled\nstatus 0\ntherekept");
}

TEST(LinuxCommandLineRun, EveryPasswordSourceAndItsFailures) {
    test::ScratchDirectory scratch;
    const std::string scrambled = oldResult("/S %s /pw/");
    const std::string doubled = oldResult("/DS %s /1pw/2two/");
    writeFile("pw.txt", "pw\r\nignored\n");
    writeFile("two.txt", "pw\ntwo\n");
    struct Case {
        std::string script;
        int status;
        std::string expected;  // the output, or the message
    };
    // clang-format off
    const Case cases[] = {
        {"\"$Q\" -sc --password-file=pw.txt f",              0, scrambled},
        {"\"$Q\" -sdc --password-file=two.txt f",            0, doubled},
        {"printf 'pw\\n' | \"$Q\" -sc --password-file=- f",  0, scrambled},
        {"\"$Q\" -sc --password-fd=3 f 3<pw.txt",            0, scrambled},
        {"PW=pw \"$Q\" -sc --password-env=PW f",             0, scrambled},
        {"\"$Q\" -sc --password-env=UNSET_QUOLT_PW f",        1, "quolt: the variable UNSET_QUOLT_PW is not set\n"},
        {"PW= \"$Q\" -sc --password-env=PW f",               1, "quolt: no password was given\n"},
        {"printf '\\n' | \"$Q\" -sc --password-file=- f",    1, "quolt: the password is empty\n"},
        {"\"$Q\" -sdc --password-file=pw.txt f",             0, oldResult("/DS %s /1pw/2ignored/")},
        {"printf 'pw\\n' | \"$Q\" -sdc --password-file=- f", 1, "quolt: no second password was given\n"},
        {"setsid -w \"$Q\" -sc f",                         1, "quolt: no terminal to ask for the password on (use --password-file, --password-fd or --password-env)\n"},
        {"\"$Q\" -sc --password-file=none.txt f",            1, "quolt: cannot read the password from none.txt: No such file or directory\n"},
        {"\"$Q\" -sc --password-file=\"$(printf 'a\\nb')\" f",  1, "quolt: cannot read the password from 'a'$'\\n''b': No such file or directory\n"},
        {"\"$Q\" -sc --password-fd=3 f 3<&-",              1, "quolt: descriptor 3 is not open\n"},
        {"bash -c '\"$Q\" -sc --password-fd=11 f 11<&-'",  1, "quolt: descriptor 11 is not open\n"},
        {"timeout 100 \"$Q\" -sc --password-file=/dev/zero f", 1, "quolt: cannot read the password from /dev/zero: the password file has no line end\n"},
        {"head -c 5000 /dev/zero | tr '\\0' x | \"$Q\" -sc --password-file=- f", 1,
                                                "quolt: cannot read the password from standard input: the password file has no line end\n"},
        {"PW=\"$(printf '\\346\\227\\245')\" \"$Q\" -sc --password-env=PW f", 1,
                                                "quolt: The password holds a character outside code page 437\n"},
        // Beyond the 255th character nothing counts, not even a character
        // outside code page 437.
        {"PW=$(head -c 255 /dev/zero | tr '\\0' x)yy\"$(printf '\\346\\227\\245')\" \"$Q\" -sc --password-env=PW f 2>&1", 0,
                                                "quolt: only the first 255 characters of the password are used\n" + oldResult("/S %s /" + std::string(255, 'x') + "/")},
    };
    // clang-format on
    for (const Case& c : cases) {
        writeFile("f", SOURCE);
        const test::RunResult run = test::runShell(c.script);
        EXPECT_EQ(run.status, c.status) << c.script << "\n" << run.err;
        EXPECT_TRUE(sameBytes(c.status == 0 ? run.out : run.err, c.expected)) << c.script << "\n"
                                                                              << run.err;
        EXPECT_TRUE(sameBytes(readFile("f"), SOURCE)) << c.script;
    }
}

// A message about a file names it, quoted where its name would break the
// line, and gives the system's reason; a run of the old command line that
// fails with an option among its words tells where the options go.
TEST(LinuxCommandLineRun, MessagesNameTheFileAndTheReason) {
    test::ScratchDirectory scratch;
    writeFile("f", SOURCE);
    struct Case {
        std::string script;
        int status;
        std::string err;  // exactly
    };
    // clang-format off
    const Case cases[] = {
        {"PW=pw \"$Q\" -s --password-env=PW -o /nonexistent/x f", 1,
            "quolt: f: cannot create a file beside /nonexistent/x: No such file or directory\n"},
        {"PW=pw \"$Q\" -s --password-env=PW \"$(printf 'new\\nline')\" \"$(printf 'bad\\377')\"", 1,
            "quolt: 'new'$'\\n''line': No such file or directory\n"
            "quolt: 'bad'$'\\377': No such file or directory\n"},
        {"PW=pw \"$Q\" -s --password-env=PW -o f f", 1,
            "quolt: f: the output f exists (--force replaces it)\n"},
        {"PW=pw \"$Q\" -s --password-env=PW -o \"$(printf 'esc\\033')\" f && "
         "PW=pw \"$Q\" -s --password-env=PW -o \"$(printf 'esc\\033')\" f", 1,
            "quolt: f: the output 'esc'$'\\033' exists (--force replaces it)\n"},
        {"PW=pw \"$Q\" f -s --password-env=PW", 1, "quolt: options come first: quolt -s FILE\n"},
        {"\"$Q\" '/S none.txt --stdout'", 1, "quolt: options come first: quolt -s FILE\n"},
        {"\"$Q\" '/S none.txt /pw/'", 1, ""},
        // --recover's messages quote names as every other does.
        {"\"$Q\" --recover --known=0:ab \"$(printf 'x\\033[2Jy')\"", 1,
            "quolt: 'x'$'\\033''[2Jy': No such file or directory\n"},
        {"\"$Q\" --recover --known-file=\"$(printf 'k\\033c')\" f", 2,
            "quolt: 'k'$'\\033''c': No such file or directory\n"},
        {"\"$Q\" --recover --known=0:\"$(printf '\\033\\346\\227\\245')\" f", 2,
            "quolt: --known ''$'\\033''\xe6\x97\xa5': a character outside code page 437\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const test::RunResult run = test::runShell(c.script);
        EXPECT_EQ(run.status, c.status) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
    }
    EXPECT_TRUE(sameBytes(readFile("f"), SOURCE));
    // And its report on standard output, which a terminal shows as well.
    writeFile("esc\033c", "");
    const test::RunResult report = runQuolt({"--recover", "esc\033c"});
    EXPECT_EQ(report.out, "'esc'$'\\033''c': 0 bytes: every password gives it back\n");
}

TEST(LinuxCommandLineRun, NamesAreTheBytesTyped) {
    test::ScratchDirectory scratch;
    const std::string scrambled = oldResult("/S %s /pw/");
    fs::create_directory("sub dir");
    const std::string utf8Name = "sub dir/na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac.TXT";
    writeFile(utf8Name, SOURCE);
    writeFile(
        "sub dir/NA\xc3\x8f"
        "VE \xe6\x97\xa5\xe6\x9c\xac.txt",
        "a case twin");
    writeFile("-dash", SOURCE);
    const test::RunResult run = runWithPassword({"-s", "--", utf8Name, "-dash"}, "pw");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(sameBytes(readFile(utf8Name), scrambled));
    EXPECT_TRUE(sameBytes(readFile("-dash"), scrambled));
    EXPECT_TRUE(sameBytes(readFile("sub dir/NA\xc3\x8f"
                                   "VE \xe6\x97\xa5\xe6\x9c\xac.txt"),
                          "a case twin"));
}

TEST(LinuxCommandLineRun, UsageAnswersAndErrorsTouchNothing) {
    test::ScratchDirectory scratch;
    writeFile("f", SOURCE);
    test::RunResult run = runQuolt({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: quolt -s|-u [-d] [OPTION]... FILE...\n", 0), 0U);
    EXPECT_EQ(run.err, "");
    run = runQuolt({"-V"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("quolt 1.04\n", 0), 0U);
    const std::vector<std::vector<std::string>> errors = {
        {"-x", "f"}, {"-s"}, {"-s", "f", "--output"}, {"--scramble", "-", "f"}, {"-f", "f"}};
    for (const auto& arguments : errors) {
        run = runQuolt(arguments, "pw\n");
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
                  "Try 'quolt --help' for more information.\n");
    }
    EXPECT_TRUE(sameBytes(readFile("f"), SOURCE));
    EXPECT_EQ(namesHere(), std::vector<std::string>{"f"});
}

// A file of the kernel's (sysfs) states a length of a whole page and yields
// a few bytes: the blocks that do not come are a failed read, never a short
// output counted as whole.
TEST(LinuxCommandLineRun, ASourceShorterThanItsStatedLengthIsAReadFailure) {
    std::string shortSource;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/profiling",
                                  "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat info {};
        if (stat(candidate, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::size_t>(info.st_size) > readFile(candidate).size()) {
            shortSource = candidate;
            break;
        }
    }
    if (shortSource.empty()) {
        GTEST_SKIP() << "no file here yields fewer bytes than its stated length";
    }
    test::ScratchDirectory scratch;
    const test::RunResult run = runWithPassword({"-s", "-o", "out", shortSource}, "pw");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("quolt: " + shortSource + ": Read failed"), std::string::npos)
        << run.err;
    EXPECT_TRUE(namesHere().empty());
}

TEST(LinuxCommandLineTerminal, ScramblingAsksTwiceAndTheAnswerIsHidden) {
    test::ScratchDirectory scratch;
    const std::string scrambled = oldResult("/S %s /se cret/");
    writeFile("f", SOURCE);
    test::RunResult run = test::runQuoltOnTerminal(
        {"-s", "f"}, {{"Password: ", "se cret\r"}, {"Repeat the password: ", "se cret\r"}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("se cret"), std::string::npos);
    EXPECT_TRUE(sameBytes(readFile("f"), scrambled));

    // Two answers that differ: nothing is done.
    run = test::runQuoltOnTerminal({"-s", "f"},
                                   {{"Password: ", "one\r"}, {"Repeat the password: ", "two\r"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("quolt: The passwords do not match"), std::string::npos) << run.out;
    EXPECT_TRUE(sameBytes(readFile("f"), scrambled));

    // Unscrambling asks once; -d asks for both passwords. (--no-check: the
    // source reads as no kind of file.)
    run = test::runQuoltOnTerminal({"-u", "--no-check", "f"}, {{"Password: ", "se cret\r"}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("Repeat"), std::string::npos);
    EXPECT_TRUE(sameBytes(readFile("f"), SOURCE));
    run = test::runQuoltOnTerminal({"-ud", "--no-check", "f"},
                                   {{"First password: ", "a\r"}, {"Second password: ", "b\r"}});
    EXPECT_EQ(run.status, 0) << run.out;
    writeFile("g", SOURCE);
    EXPECT_EQ(runWithPassword({"-ud", "--no-check", "g"}, "a\nb").status, 0);
    EXPECT_TRUE(sameBytes(readFile("f"), readFile("g")));
}

// The erase key at the hidden prompt takes back a whole typed character,
// not one byte of it, whatever mode the terminal had: a slip typed as é
// and erased leaves no stray byte in the password.
TEST(LinuxCommandLineTerminal, AnEraseTakesBackAWholeCharacter) {
    test::ScratchDirectory scratch;
    const std::string scrambled = oldResult("/S %s /pw/");
    writeFile("f", SOURCE);
    const test::RunResult run = test::runQuoltOnTerminal(
        {"-s", "f"},
        {{"Password: ", "\xc3\xa9\x7fpw\r"}, {"Repeat the password: ", "p\xe2\x99\xa5\x7fw\r"}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(sameBytes(readFile("f"), scrambled));
}

TEST(OldCommandLineTerminal, ALongEchoSendsOnlyWhatTheScreenKeeps) {
    test::ScratchDirectory scratch;
    const std::string source = test::everyByte(16 << 20);
    writeFile("big.bin", source);
    const test::RunResult onTerminal = test::runQuoltOnTerminal({"/S big.bin /pw/"});
    EXPECT_EQ(onTerminal.status, 0);
    const std::string result = readFile("big.bin");
    writeFile("big.bin", source);
    const test::RunResult toPipe = runQuolt({"/S big.bin /pw/"});
    EXPECT_EQ(toPipe.status, 0);
    EXPECT_TRUE(sameBytes(readFile("big.bin"), result));
    EXPECT_GT(toPipe.out.size(), source.size());  // the whole echo, as glyph text
    EXPECT_LT(onTerminal.out.size(), 16000U);     // a few kilobytes
    // The same screen; a terminal's stream also ends its last line.
    EXPECT_EQ(test::terminalScreen(onTerminal.out), test::terminalScreen(toPipe.out + "\n"));
}

}  // namespace
}  // namespace quolt
