// The command interpreter: the built-in type, dir and more, how a command
// line is split (nothing in it ever reaches a shell), the user's shell and
// pager.
#include "shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "error_policy.h"
#include "support/scoped_settings.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedSetting;
using test::writeFile;

// Standard output pointed at a file while the object lives.
class CapturedOutput {
  public:
    // Descriptor 1 is duplicated before it is redirected, so that it can be put back. Without a
    // target the output goes to a file in the current directory, whose leading dot keeps it out of
    // the listings that the dir tests expect.
    explicit CapturedOutput(int target = -1) : saved_(dup(1)) {
        if (target < 0) {
            target = open(".captured.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ownTarget_ = true;
        }
        dup2(target, 1);
        // Descriptor 1 keeps the file open. A target passed in stays open and remains the caller's
        // to close.
        if (ownTarget_) {
            close(target);
        }
    }
    ~CapturedOutput() { restore(); }
    // A copy would restore and close the same saved descriptor a second time.
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    // Ends the capture before reading. With a caller's target there is no file to read, and the
    // result is empty.
    std::string text() {
        restore();
        return ownTarget_ ? readFile(".captured.out") : std::string();
    }

  private:
    void restore() {
        // The -1 set below makes a second call do nothing, so the destructor may follow text().
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
            saved_ = -1;
        }
    }
    int saved_;
    bool ownTarget_ = false;
};

// If runShell throws, the destructor of the capture still puts standard output back.
std::string shellOutput(const Text& commandLine) {
    CapturedOutput output;
    runShell(commandLine);
    return output.text();
}

// The first line and the execute permission let the file be started as a program by its path.
void writeScript(const std::string& name, const std::string& body) {
    writeFile(name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(name, fs::perms::owner_all);
}

TEST(ShellTest, TypeShowsTheFileBytesAsTheyAre) {
    test::ScratchDirectory scratch;
    writeFile("Notes.txt", test::everyByte(70000));
    // The name is found whatever its case. Standard output is a file here, so "|more" must not
    // change a byte.
    EXPECT_EQ(shellOutput("type NOTES.TXT|more"), test::everyByte(70000));
    EXPECT_EQ(shellOutput("TYPE   Notes.txt  |  MORE"), test::everyByte(70000));
    EXPECT_EQ(shellOutput("type Notes.txt"), test::everyByte(70000));
}

TEST(ShellTest, MessagesOfTheInterpreter) {
    test::ScratchDirectory scratch;
    writeFile("notes.txt", "x");
    fs::create_directory("folder");
    const struct {
        Text commandLine;
        std::string output;
    } cases[] = {
        {"type missing.txt|more", "File not found\n"},
        {"type |more", "File not found\n"},
        {"type folder|more", "Access denied\n"},
        {"type /dev/zero|more", "Access denied\n"},
        {"ls -l", "Bad command or file name\n"},
        {"type notes.txt|sort", "Bad command or file name\n"},
        {"type notes.txt||more", "Bad command or file name\n"},
        {"more", "Bad command or file name\n"},
        {"typenotes.txt|more", "Bad command or file name\n"},
        {"dir nothing*/w |more", "File not found\n"},
        {"dir missing\\*.*/w |more", "File not found\n"},
    };
    // An empty name counts as a file that is not found, while a folder or a device is refused;
    // reading /dev/zero would not end. Anything after the bar other than a single "more" makes the
    // whole command unknown.
    for (const auto& c : cases) {
        EXPECT_EQ(shellOutput(c.commandLine), c.output) << c.commandLine;
    }
}

TEST(ShellTest, ShellMetacharactersInANameAreNeverCarriedOut) {
    test::ScratchDirectory scratch;
    for (const Text& commandLine :
         {Text("type a;touch pwned1|more"), Text("type $(touch pwned2)|more"),
          Text("type `touch pwned3`|more"), Text("type x && touch pwned4|more"),
          Text("dir *;touch pwned5/w |more"), Text("type x > pwned6|more")}) {
        // The answer shows that everything between the command and "|more" was looked up as one
        // name, with its spaces and signs.
        EXPECT_EQ(shellOutput(commandLine), "File not found\n") << commandLine;
    }
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(fs::exists("pwned" + std::to_string(i))) << i;
    }
    // Such a name is simply a name.
    writeFile("a;b $(c) `d`", "shown");
    EXPECT_EQ(shellOutput("type a;b $(c) `d`|more"), "shown");
}

TEST(ShellTest, CommandLineIsCutTo124Bytes) {
    test::ScratchDirectory scratch;
    // "type " and 119 letters make exactly 124 bytes. Both files exist, so the text shown tells
    // which name was used.
    writeFile(std::string(119, 'a'), "cut");
    writeFile(std::string(121, 'a'), "whole");
    // "type " and 121 letters and "|more": the bar and two letters are cut.
    EXPECT_EQ(shellOutput("type " + std::string(121, 'a') + "|more"), "cut");
}

TEST(ShellTest, DirListsMatchingNamesInWideFormat) {
    test::ScratchDirectory scratch;
    for (const char* name : {"b.txt", "A.TXT", "c.dat", "e.txt", "noext", ".hidden"}) {
        writeFile(name, "");
    }
    fs::create_directory("sub");
    writeFile("sub/deep.txt", "");
    std::string here = fs::current_path().string();
    // The heading shows the current directory in DOS form, with backslashes after "C:".
    std::replace(here.begin(), here.end(), '/', '\\');
    const std::string header = " Directory of C:" + here;
    // Names stand in columns of 16, and each name in the first row has five letters, which leaves
    // 11 spaces. Five columns fill 80, so the fifth name has no padding and "[sub]" starts a new
    // row.
    const std::string pad(11, ' ');
    // The count of 6 is five files and the directory; names that start with a dot are neither
    // listed nor counted.
    EXPECT_EQ(shellOutput("dir /w |more"), header + "\n\nA.TXT" + pad + "b.txt" + pad + "c.dat" +
                                               pad + "e.txt" + pad +
                                               "noext\n[sub]\n        6 file(s)\n");
    // "*.*" must also match names without a dot, such as noext and sub.
    EXPECT_EQ(shellOutput("dir *.*/w |more"), shellOutput("dir /w |more"));
    EXPECT_EQ(shellOutput("dir *.TXT/w |more"),
              header + "\n\nA.TXT" + pad + "b.txt" + pad + "e.txt\n        3 file(s)\n");
    const std::string subListing = header + "\\sub\n\ndeep.txt\n        1 file(s)\n";
    // A directory name lists its contents, and the heading has the name as stored, "sub", not as
    // typed.
    EXPECT_EQ(shellOutput("dir SUB/w |more"), subListing);
    EXPECT_EQ(shellOutput("dir sub\\*.*/w |more"), subListing);
}

TEST(ShellTest, DirGivesLongNamesAsManyColumnsAsTheyNeed) {
    test::ScratchDirectory scratch;
    // The name gets 32 columns, 20 letters and 12 spaces. With m1, m2 and m3 at 16 each the row
    // reaches 80, so the next name goes to a new row.
    const std::string longName(20, 'L');  // 20 columns take two of 16
    for (const std::string& name : {longName, std::string("m1"), std::string("m2"),
                                    std::string("m3"), std::string("\xc3\xa9t\xc3\xa9")}) {
        writeFile(name, "");
    }
    const std::string listing = shellOutput("dir /w |more");
    // Skips the heading, whose path differs from run to run; the names start after the first empty
    // line.
    const std::size_t rows = listing.find("\n\n") + 2;
    // "été" is three columns wide though five bytes long.
    EXPECT_EQ(listing.substr(rows, listing.find(" file(s)") - rows),
              longName + std::string(12, ' ') + "m1" + std::string(14, ' ') + "m2" +
                  std::string(14, ' ') + "m3\n\xc3\xa9t\xc3\xa9\n        5");
}

TEST(ShellTest, InteractiveShellComesFromComspecThenShell) {
    test::ScratchDirectory scratch;
    writeScript("comspec.sh", "echo ran > comspec.ran");
    writeScript("user.sh", "echo ran > user.ran");
    {
        ScopedSetting comspec("COMSPEC", (scratch.path() / "comspec.sh").string());
        ScopedSetting shell("SHELL", (scratch.path() / "user.sh").string());
        // An empty command line asks for the interactive shell. Each script leaves its own file,
        // which tells which one ran.
        runShell("");
        EXPECT_TRUE(fs::exists("comspec.ran"));
        EXPECT_FALSE(fs::exists("user.ran"));
    }
    {
        ScopedSetting comspec("COMSPEC", std::nullopt);
        ScopedSetting shell("SHELL", (scratch.path() / "user.sh").string());
        runShell("");
        EXPECT_TRUE(fs::exists("user.ran"));
    }
    {
        ScopedSetting comspec("COMSPEC", (scratch.path() / "missing.sh").string());
        // A COMSPEC that cannot be started is a failure.
        EXPECT_THROW(runShell(""), OperationFailure);
        writeFile("plain.txt", "not a program");
        // Set on top of the setting above; the two are undone in reverse order when the block
        // ends.
        ScopedSetting notRunnable("COMSPEC", (scratch.path() / "plain.txt").string());
        EXPECT_THROW(runShell(""), OperationFailure);
    }
}

TEST(ShellTest, InterruptsBelongToTheShellWhileItRuns) {
    test::ScratchDirectory scratch;
    // The shell interrupts its parent (which must not die) and itself (which,
    // with the default disposition restored, must).
    writeScript("interrupting.sh",
                "kill -INT $PPID; kill -QUIT $PPID; kill -INT $$; echo alive > survived");
    ScopedSetting comspec("COMSPEC", (scratch.path() / "interrupting.sh").string());
    // With no new action given, sigaction only reads the current one. It is read before and after
    // to check that runShell puts the parent's handling of SIGINT back.
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    runShell("");
    // The script writes this file only if it outlives the interrupt it sends to itself.
    EXPECT_FALSE(fs::exists("survived"));
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Standard output on a pseudo-terminal, so that the output is paged.
int openPseudoTerminal(int& master) {
    // The master goes back through the parameter and the terminal side as the result, -1 on
    // failure. Access must be granted and unlocked before the terminal side is opened; O_NOCTTY
    // keeps it from becoming the controlling terminal of the tests.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return -1;
    }
    return open(ptsname(master), O_RDWR | O_NOCTTY);
}

TEST(ShellTest, OutputToATerminalGoesThroughTheUsersPager) {
    test::ScratchDirectory scratch;
    int master = -1;
    const int terminal = openPseudoTerminal(master);
    ASSERT_GE(terminal, 0);
    // 1 MiB is more than a pipe holds by default on Linux, so a pager that leaves early is met
    // while output is still being written.
    writeFile("big.txt", test::everyByte(1 << 20));
    {
        // The redirection in the value takes effect only if a shell carries it out, and paged.out
        // then holds what the pager was given.
        ScopedSetting pager("PAGER", "cat > paged.out");
        CapturedOutput onTerminal(terminal);
        runShell("type big.txt|more");
    }
    EXPECT_EQ(readFile("paged.out"), test::everyByte(1 << 20));
    {
        // A pager that leaves at once: the rest is dropped, Quolt goes on.
        ScopedSetting pager("PAGER", "exit 0");
        // The same terminal serves again, because the first capture did not close it. The test
        // passes here if runShell returns without throwing or ending the process.
        CapturedOutput onTerminal(terminal);
        runShell("type big.txt|more");
    }
    close(terminal);
    close(master);
}

}  // namespace
}  // namespace quolt
