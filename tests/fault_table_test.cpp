// Faults around a job, run against the real program, one row each: a setup
// in a scratch directory, a command, and what must hold afterwards (the
// source's bytes and identity, every link, the destination, what is left
// behind, the exit status and the message). Whatever happens, a file holds
// either its old bytes or the complete result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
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

// The effective user id is what the kernel judges file access by. Setups and checks run in the
// test process itself, so both get the same answer here even in a row whose program runs as
// nobody.
bool runningAsRoot() { return geteuid() == 0; }

// Makes the run that of the ordinary user nobody; the reason to skip the row
// when that cannot be done here.
std::string runAsNobody(RunSetup& run) {
    // Without root no shell is started, since the first test already settles it. The output of the
    // lookup is thrown away, as just its exit status counts.
    if (!runningAsRoot() || std::system("command -v setpriv >/dev/null") != 0) {
        return "needs root and setpriv";
    }
    // The prefix changes the user of the program alone. The test process stays root, so files a
    // setup writes belong to root until it gives them away, and rows open the scratch directory
    // with chmod to let nobody add files. Clearing the groups keeps a group of root's from
    // granting access that the row means to deny.
    run.prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    return "";
}

// A row of the table. The runner checks status, message and leftovers; a
// row's check looks at its files. A setup that returns a reason skips the
// row (a capability the machine lacks).
struct FaultRow {
    // Also the source of the test's name: rowName turns it into letters, digits and underscores.
    const char* name;
    // Runs in the test process before the program does. It may write files, run an earlier job and
    // change the RunSetup that the program is then started with.
    std::function<std::string(RunSetup&)> setup;  // "" when the row can run
    // The old command line is one string such as "/S src /pw/", the new one a string per argument.
    // The menu rows leave the list empty and feed their keys through stdinBytes.
    std::vector<std::string> arguments;
    // A negative value switches off the checks of both the status and standard error. The menu
    // rows use -1, because their messages appear on standard output, and their checks look there.
    int status;
    std::string message;  // a piece of standard error; "" for none at all
    // Called before the runner removes QUOLT.FM0, so it can still read a result that was set
    // aside.
    std::function<void(const RunResult&)> check;
    // When true, the runner deletes QUOLT.FM0 after the check and before it looks for leftovers.
    // Deleting a missing file is no error there, so the row's own check has to show that the file
    // exists and what it holds.
    bool leavesTemporaryFile = false;  // the result stays in QUOLT.FM0
};

// How a failing row is named in the report.
void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

// A regular file with the original bytes, the usual source.
std::string plainSource(RunSetup&) {
    // Rows compare the outcome with BODIES.scrambled, which is this body under the password "pw".
    // A row with another password or another body works out its expected bytes with
    // referenceTransform instead.
    writeFile("src", BODIES.original);
    return "";
}

// The new command line with the password "pw" in the variable PW.
std::vector<std::string> newCommand(std::initializer_list<std::string> options,
                                    std::initializer_list<std::string> files) {
    std::vector<std::string> arguments = options;
    // The password option goes between the options and the files, so an option that takes a value
    // must come with it in the first list: {"-sf", "-o", "dst"} and {"src"} give -sf -o dst
    // --password-env=PW src.
    arguments.emplace_back("--password-env=PW");
    arguments.insert(arguments.end(), files);
    return arguments;
}

// Adds to the environment instead of replacing it. It has the shape of a setup; the setups that
// call it ignore its result, since it has no reason to skip.
std::string withPasswordVariable(RunSetup& run) {
    run.environment.emplace_back("PW=pw");
    return "";
}

// An access control list as the system stores it (version 2, then entries
// of tag, permissions and id): the owner reads and writes, so does the user
// uid, the owning group only reads, the mask lets named entries read and
// write, the others nothing. Its mode bits are 0660, where the group's 6 is
// the mask, not the group.
std::string aclWithUser(uint32_t uid) {
    std::string bytes;
    // Writes the lowest byte first, whatever the byte order of the machine: put(2, 4) adds 02 00
    // 00 00, and the user 65534 (0xfffe) in four bytes becomes fe ff 00 00.
    const auto put = [&bytes](uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    put(2, 4);
    // Entries that name no particular user or group carry this id. Just the second entry below has
    // a real one.
    const uint32_t none = 0xffffffff;
    // In order: owner, named user, owning group, mask, others. The kernel wants entries sorted
    // this way and refuses a list that names a user but has no mask, so neither the order nor the
    // fourth entry can be changed freely.
    const uint32_t entries[][3] = {
        {0x01, 6, none}, {0x02, 6, uid}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 0, none}};
    for (const auto& entry : entries) {
        // An entry takes 2 + 2 + 4 = 8 bytes, so the whole list is 4 + 5 * 8 = 44 bytes long, well
        // within the 256 that attributeOf can read.
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return bytes;
}

// Linux shows a file's access control list under this attribute name, so the list can be set and
// compared as plain bytes without a library for it.
constexpr const char* ACCESS_ACL = "system.posix_acl_access";
constexpr const char* USER_NOTE = "user.quolt-note";
const std::string NOTE = "kept";

// An attribute's value; "" when the file has none.
std::string attributeOf(const char* path, const char* name) {
    // A value longer than 256 bytes makes the call fail and reads as "", the same as a missing
    // attribute. Enlarge this before testing with longer values.
    std::string value(256, '\0');
    // Reads the attributes of the name itself, not of a link's target, so a file that was replaced
    // by a symbolic link would not pass for the original.
    const ssize_t got = lgetxattr(path, name, value.data(), value.size());
    // Cut by the length returned, not at the first zero byte, because the stored list contains
    // zero bytes.
    return got < 0 ? "" : value.substr(0, static_cast<std::size_t>(got));
}

// Gives the file the access control list and a user attribute; the reason
// to skip where the file system keeps neither.
std::string giveAttributes(const char* path) {
    // Has to come before the list is set. On a file that has a list, chmod rewrites the mask from
    // the group bits, so 0640 afterwards would turn the mask's 6 into 4 and the later comparison
    // of the list would fail.
    chmod(path, 0640);
    const std::string acl = aclWithUser(65534);
    // Setting the list also changes the mode: owner 6, mask 6 and others 0 turn 0640 into 0660,
    // which is the mode expectResultWithAttributes asks for.
    if (setxattr(path, ACCESS_ACL, acl.data(), acl.size(), 0) != 0 ||
        setxattr(path, USER_NOTE, NOTE.data(), NOTE.size(), 0) != 0) {
        return "the file system keeps no access control lists or user attributes";
    }
    return "";
}

// The file holds the result with its list, its attribute and mode 0660:
// the group bits are still the list's mask, the group itself only reads.
void expectResultWithAttributes(const char* path) {
    EXPECT_EQ(readFile(path), BODIES.scrambled) << path;
    // Compared byte for byte with a newly built list, so a changed mask, a lost entry or another
    // user id would all show.
    EXPECT_EQ(attributeOf(path, ACCESS_ACL), aclWithUser(65534)) << path;
    EXPECT_EQ(attributeOf(path, USER_NOTE), NOTE) << path;
    // The mask 07777 drops the file type but keeps the set-id and sticky bits, so one of those
    // left on the file would fail the row as well.
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0660U) << path;
}

// A source with the list and the attribute, as the given user's own file.
std::string attributedSource(RunSetup& run) {
    withPasswordVariable(run);
    plainSource(run);
    // The file has to exist before it can take attributes, hence the order. The reason to skip, if
    // there is one, comes from this last step.
    return giveAttributes("src");
}

// An existing destination dst with the list and the attribute.
std::string attributedDestination(RunSetup& run) {
    withPasswordVariable(run);
    plainSource(run);
    // Differs from both bodies, so a destination that was not written cannot pass for a result.
    // The source gets no attributes here, so those found on dst afterwards must be the ones it had
    // before.
    writeFile("dst", "old");
    return giveAttributes("dst");
}

// A directory everyone may add to, sticky, owned by root (pub), and a
// directory only root may enter (secret) holding the file "old"; in pub a
// link "link" to secret/old and "new" to secret/new, both owned by the
// given user. The reason to skip where links cannot be given to others.
std::string sharedDirectoryLinks(RunSetup& run, uid_t linkOwner) {
    // Tested before anything is created, because the lchown calls below need root.
    if (!runningAsRoot()) {
        return "needs root to give links to other users";
    }
    withPasswordVariable(run);
    plainSource(run);
    fs::create_directory("pub");
    fs::create_directory("secret");
    // The mode is set separately because the one given at creation is narrowed by the umask. The
    // leading 1 is the sticky bit, which the rows about shared directories depend on.
    chmod("pub", 01777);
    chmod("secret", 0700);
    writeFile("secret/old", "root's own");
    // A relative target is resolved from the directory the link lies in, so pub/link leads to
    // pub/../secret/old. Without the "../" it would point into pub.
    fs::create_symlink("../secret/old", "pub/link");
    fs::create_symlink("../secret/new", "pub/new");
    // Changes the link itself. A plain chown would follow it, give secret/old away instead, and
    // fail for pub/new, whose target does not exist.
    EXPECT_EQ(lchown("pub/link", linkOwner, linkOwner), 0);
    EXPECT_EQ(lchown("pub/new", linkOwner, linkOwner), 0);
    return "";
}

// Nobody's links there: never followed by root.
std::string othersLinks(RunSetup& run) { return sharedDirectoryLinks(run, 65534); }

// Neither link was followed.
void linksNotFollowed(const RunResult&) {
    EXPECT_EQ(readFile("secret/old"), "root's own");
    // Following pub/new would have created this file, so its absence is the proof for that link,
    // as the unchanged bytes of secret/old are for the other.
    EXPECT_FALSE(fs::exists("secret/new"));
    // Looks at the name without following it, so it also fails if the job put a regular file in
    // the link's place.
    EXPECT_TRUE(fs::is_symlink("pub/link"));
    EXPECT_TRUE(fs::is_symlink("pub/new"));
    EXPECT_EQ(readFile("src"), BODIES.original);
    // The runner looks for leftovers in the scratch directory alone, so a row that involves other
    // directories has to check those itself.
    EXPECT_TRUE(noTemporaryFileIn("pub"));
    EXPECT_TRUE(noTemporaryFileIn("secret"));
}

// A link "dangling" to the missing file "nowhere".
std::string danglingLink(RunSetup& run) {
    withPasswordVariable(run);
    plainSource(run);
    fs::create_symlink("nowhere", "dangling");
    return "";
}

void danglingLinkUntouched(const RunResult&) {
    EXPECT_TRUE(fs::is_symlink("dangling"));
    // Creating this file is what opening the link for writing would do, so its absence shows that
    // the link was not written through.
    EXPECT_FALSE(fs::exists("nowhere"));
    EXPECT_EQ(readFile("src"), BODIES.original);
}

// The same for a Linux command line, whose password is in PW.
std::string linuxSource(RunSetup& run) {
    withPasswordVariable(run);
    return plainSource(run);
}

// A process that is gone: its number, free.
pid_t goneProcess() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

// A file as a killed job leaves it beside others: the name of such files,
// the mark of an output under way (mode 1600), no lock held. Its name.
std::string leftBehindByAnEndedJob() {
    const std::string name = ".quolt-part-0123456789abcdef";
    writeFile(name, "left behind");
    chmod(name.c_str(), 01600);
    return name;
}

// A directory dd whose default access control list gives the others
// nothing; the reason to skip where it cannot be made (no setfacl, a file
// system without lists).
std::string directoryKeepingOthersOut(RunSetup& run) {
    fs::create_directory("dd");
    if (std::system("setfacl -d -m o::- dd 2>/dev/null") != 0) {
        return "needs setfacl and a file system with access control lists";
    }
    run.environment.emplace_back("PW=pw");
    return plainSource(run);
}

// A new output has the mode and list a file made by touch gets there.
void expectModeOfANewFile(const char* path) {
    ASSERT_EQ(std::system("touch dd/touched"), 0);
    EXPECT_EQ(readFile(path), BODIES.scrambled);
    EXPECT_EQ(statusOf(path).st_mode, statusOf("dd/touched").st_mode) << path;
    EXPECT_EQ(statusOf(path).st_mode & 07, 0U) << path;
    EXPECT_EQ(attributeOf(path, ACCESS_ACL), attributeOf("dd/touched", ACCESS_ACL)) << path;
}

// Files beside others that no sweep may remove, and the locks held on some
// of them for the run (as a live job holds its own), let go by the check.
struct NotASweepsFiles {
    std::vector<std::string> names;
    std::vector<int> locks;
};
NotASweepsFiles notASweeps;

void heldAsByALiveJob(const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    notASweeps.locks.push_back(fd);
}

// A user's own file named like an old job's; an old job's file held by a
// live job of another PID namespace (its process number free here); a
// marked file a live job holds; a complete result set aside (no mark).
void filesNoSweepRemoves() {
    const std::string gone = std::to_string(goneProcess());
    notASweeps = {{".quolt-" + gone + "-notes", ".quolt-" + gone + "-1-0",
                   ".quolt-part-00000000000000aa", ".quolt-part-00000000000000bb"},
                  {}};
    for (const std::string& name : notASweeps.names) {
        writeFile(name, "someone's own");
    }
    heldAsByALiveJob(notASweeps.names[1]);
    chmod(notASweeps.names[2].c_str(), 01600);
    heldAsByALiveJob(notASweeps.names[2]);
}

void noSweptFileRemoved(const RunResult&) {
    EXPECT_EQ(readFile("dst"), BODIES.scrambled);
    for (const int fd : notASweeps.locks) {
        close(fd);
    }
    for (const std::string& name : notASweeps.names) {
        EXPECT_EQ(readFile(name), "someone's own") << name;
        fs::remove(name);
    }
}

// A file of the kernel's that tells length 0 but has bytes, and stays the
// same from one read to the next.
const char* const KERNEL_FILE = "/proc/version";

const FaultRow ROWS[] = {
    {"a user's own quolt.fm0 with bytes stays, and the job is refused naming it",
     [](RunSetup& run) {
         writeFile("quolt.fm0", "mine");
         return plainSource(run);
     },
     {"/S src /pw/"},
     1,
     "QUOLT.FM0 holds a result of an earlier job: rename or remove it",
     [](const RunResult&) {
         EXPECT_EQ(readFile("quolt.fm0"), "mine");
         EXPECT_EQ(readFile("src"), BODIES.original);
         // Removed here because leavesTemporaryFile deletes the spelling QUOLT.FM0, not this one,
         // and the runner looks for leftovers right after this check.
         fs::remove("quolt.fm0");
     }},
    {"a result set aside and told of is written over by the next job, as in a loop",
     [](RunSetup&) {
         for (const char* name : {"f1", "f2", "f3"}) {
             writeFile(name, BODIES.original);
         }
         chmod("f1", 0444);
         const RunResult first = test::runQuolt({"/S f1 /pw/"});
         EXPECT_EQ(first.status, 1);
         EXPECT_EQ(first.err, "The source is read-only: the result stays in QUOLT.FM0\n");
         EXPECT_EQ(readFile("QUOLT.FM0"), BODIES.scrambled);
         const RunResult second = test::runQuolt({"/S f2 /pw/"});
         EXPECT_EQ(second.status, 0) << second.err;
         return "";
     },
     {"/S f3 /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("f1"), BODIES.original);
         EXPECT_EQ(readFile("f2"), BODIES.scrambled);
         EXPECT_EQ(readFile("f3"), BODIES.scrambled);
         EXPECT_FALSE(fs::exists("QUOLT.FM0"));
     }},
    {"a result set aside and then rewritten by the user is theirs: it stays",
     [](RunSetup& run) {
         plainSource(run);
         chmod("src", 0444);
         EXPECT_EQ(test::runQuolt({"/S src /pw/"}).status, 1);
         // Written into the same file, a line added.
         writeFile("QUOLT.FM0", joined({BODIES.scrambled, "mine\n"}));
         writeFile("other", BODIES.original);
         return "";
     },
     {"/S other /pw/"},
     1,
     "QUOLT.FM0 holds a result of an earlier job",
     [](const RunResult&) {
         EXPECT_EQ(readFile("QUOLT.FM0"), joined({BODIES.scrambled, "mine\n"}));
         EXPECT_EQ(readFile("other"), BODIES.original);
         EXPECT_EQ(readFile("src"), BODIES.original);
     },
     true},
    {"a destination named quolt.fm0 is written like any existing destination",
     [](RunSetup& run) {
         writeFile("quolt.fm0", "mine");
         return plainSource(run);
     },
     {"/S src quolt.fm0 /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("quolt.fm0"), BODIES.scrambled);
         EXPECT_EQ(readFile("src"), BODIES.original);
         fs::remove("quolt.fm0");
     }},
    {"a result named QUOLT.FM0 as the destination stays for the user",
     [](RunSetup& run) {
         plainSource(run);
         // This earlier job succeeds, and its output has the temporary file's name because the
         // user asked for it. The next job must treat it like a result set aside.
         EXPECT_EQ(test::runQuolt({"/S src QUOLT.FM0 /pw/"}).status, 0);
         writeFile("other", BODIES.original);
         return "";
     },
     {"/S other /pw/"},
     1,
     "QUOLT.FM0 holds a result of an earlier job",
     [](const RunResult&) {
         EXPECT_EQ(readFile("QUOLT.FM0"), BODIES.scrambled);
         EXPECT_EQ(readFile("other"), BODIES.original);
     },
     true},
    {"a temporary file holding bytes, in the menu: told before the menu returns",
     [](RunSetup& run) {
         // Written with ordinary mode bits, so it counts as someone's result. The stale file in a
         // later row differs by its mode 01600 and is replaced.
         writeFile("QUOLT.FM0", "kept");
         // Scramble, the name, overwrite, the password, the job's key, exit.
         run.stdinBytes = "1src\n\npw\nk0";
         return plainSource(run);
     },
     {},
     -1,
     "",
     [](const RunResult& run) {
         const std::size_t told = run.out.find("QUOLT.FM0 holds a result of an earlier job");
         // Ends the check when the message is missing, because the next search starts at the
         // position found here.
         ASSERT_NE(told, std::string::npos) << run.out;
         // Searching from the message onward proves the order: a key prompt that came before the
         // message would not count.
         EXPECT_NE(run.out.find("Press any key to continue...", told), std::string::npos);
         EXPECT_EQ(readFile("QUOLT.FM0"), "kept");
         EXPECT_EQ(readFile("src"), BODIES.original);
     },
     true},
    {"a kernel file that tells length 0 is read to its end: old command line",
     [](RunSetup&) { return std::string(fs::exists(KERNEL_FILE) ? "" : "no /proc"); },
     {"/S \\proc\\version out /pw/"},
     0,
     "",
     [](const RunResult&) {
         // The kernel's text differs between machines, so the expected result is computed from
         // what the file holds now, not from a stored body.
         const std::string bytes = readFile(KERNEL_FILE);
         // Guards against a comparison of nothing with nothing, which would pass even if the
         // program had stopped at the length of 0.
         ASSERT_FALSE(bytes.empty());
         EXPECT_EQ(readFile("out"), test::referenceTransform(bytes, Direction::Scramble, "pw"));
     }},
    {"a kernel file that tells length 0 is read to its end: Linux command line",
     [](RunSetup& run) {
         run.environment = {"PW=pw"};
         return std::string(fs::exists(KERNEL_FILE) ? "" : "no /proc");
     },
     {"-sc", "--password-env=PW", KERNEL_FILE},
     0,
     "",
     [](const RunResult& run) {
         const std::string bytes = readFile(KERNEL_FILE);
         ASSERT_FALSE(bytes.empty());
         // With -c in place of -o the result arrives on standard output, so the captured output is
         // compared and no file is made.
         EXPECT_EQ(run.out, test::referenceTransform(bytes, Direction::Scramble, "pw"));
     }},
    {"a kernel file that tells length 0 as standard input",
     [](RunSetup& run) {
         run.environment = {"PW=pw"};
         // The shell gets the program as $0 and its arguments as "$@", and opens the kernel file
         // as standard input. Through exec the program takes the shell's place, so the status and
         // messages are its own.
         run.prefix = {"sh", "-c", joined({"exec \"$0\" \"$@\" <", KERNEL_FILE})};
         return std::string(fs::exists(KERNEL_FILE) ? "" : "no /proc");
     },
     {"-s", "--password-env=PW", "-o", "out", "-"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("out"),
                   test::referenceTransform(readFile(KERNEL_FILE), Direction::Scramble, "pw"));
     }},
    {"a symbolic link to a file done before is skipped",
     [](RunSetup& run) {
         // The link may be made before its target exists; linuxSource writes src right after.
         fs::create_symlink("src", "l");
         return linuxSource(run);
     },
     {"-s", "--password-env=PW", "src", "l"},
     0,
     "quolt: l: the same file as src, done once",
     [](const RunResult&) {
         // A second pass would have scrambled the scrambled bytes, so the plain result shows that
         // the file was done once.
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
         EXPECT_TRUE(fs::is_symlink("l"));
     }},
    {"a link to a file done before is skipped also where few descriptors are left to hold it",
     [](RunSetup& run) {
         if (std::system("command -v prlimit >/dev/null") != 0) {
             return std::string("needs prlimit");
         }
         run.prefix = {"prlimit", "--nofile=96", "--"};
         fs::create_symlink("src", "l");
         return linuxSource(run);
     },
     {"-s", "--password-env=PW", "src", "l"},
     0,
     "quolt: l: the same file as src, done once",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.scrambled); }},
    {"a hard link of a file done before is skipped",
     [](RunSetup& run) {
         linuxSource(run);
         // Unlike a symbolic link, a hard link needs the file to exist already, so the source is
         // written first.
         fs::create_hard_link("src", "h");
         return "";
     },
     {"-s", "--password-env=PW", "src", "h"},
     0,
     "quolt: h: the same file as src, done once",
     [](const RunResult&) {
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
         EXPECT_EQ(readFile("h"), BODIES.scrambled);
     }},
    {"a hard link met again in a walk of a directory is done once",
     [](RunSetup& run) {
         withPasswordVariable(run);
         fs::create_directory("d");
         writeFile("d/a", BODIES.original);
         // The expected message names d/h as the repeat of d/a, so the row also relies on the walk
         // reaching "a" before "h".
         fs::create_hard_link("d/a", "d/h");
         return "";
     },
     {"-sr", "--password-env=PW", "d"},
     0,
     "quolt: d/h: the same file as d/a, done once",
     [](const RunResult&) {
         EXPECT_EQ(readFile("d/a"), BODIES.scrambled);
         EXPECT_EQ(readFile("d/h"), BODIES.scrambled);
     }},
    {"a name given twice is done once",
     linuxSource,
     {"-s", "--password-env=PW", "src", "src"},
     0,
     "quolt: src: the same file as src, done once",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.scrambled); }},
    {"files left beside others by killed jobs are removed by the next job there",
     [](RunSetup& run) {
         // Keeps the generated name in a file, since the check has no other way to learn it. The
         // check reads it back and asks whether a file of that name still exists.
         writeFile("gone", leftBehindByAnEndedJob());
         return plainSource(run);
     },
     {"/S src dst /pw/"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("dst"), BODIES.scrambled);
         EXPECT_FALSE(fs::exists(readFile("gone")));
     }},
    {"the sweep leaves every file it cannot prove a killed job's",
     [](RunSetup& run) {
         filesNoSweepRemoves();
         return plainSource(run);
     },
     {"/S src dst /pw/"},
     0,
     "",
     noSweptFileRemoved},
    {"a file beside others of a live job stays",
     [](RunSetup& run) {
         run.environment = {"PW=pw"};
         // The test process is alive for the whole run of the program, so its own number stands
         // for a job still under way.
         writeFile("mine", joined({".quolt-", std::to_string(getpid()), "-1-0"}));
         writeFile(readFile("mine"), "under way");
         return plainSource(run);
     },
     {"-s", "--password-env=PW", "src"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
         // The inner read gives the file's name, the outer one its contents.
         EXPECT_EQ(readFile(readFile("mine")), "under way");
         // Has to go before the runner's search for leftovers, since the job rightly left it
         // there.
         fs::remove(readFile("mine"));
     }},
    {"the spelling typed wins over a case twin as the source",
     [](RunSetup&) {
         writeFile("a.txt", BODIES.original);
         // Two names that differ in case alone, with different contents: picking the twin would
         // change this file and leave the typed one as it was.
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
         // A decoy: it must keep its bytes even though its name is as long as the one typed.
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
         // If the two names were compared in the form the program keeps, the job would look like
         // an overwrite of the source. The source's old bytes show that it was not.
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
         // Uses a third spelling that matches no file exactly, and restores the body in place, so
         // the lookup without regard to case and the way back are tested together.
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
         // With 0 and 1 both closed, two files opened one after the other could take the numbers
         // of both standard streams.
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
             // Spelled as std::string, as at the end of the lambda, because a lambda without a
             // stated return type must return the same type everywhere.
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
         // A file newly made by root would belong to root, so a job that replaces the source has
         // to give the new one its old owner.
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
         // Write permission on the directory, without the sticky bit, would let nobody rename a
         // new file over src. The refusal therefore has to come from looking at the file's own
         // permissions.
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
         // The job gets as far as a complete result and fails when it should go into place, so the
         // work is not lost.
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
         // Root stays the owner and nobody's group gets the file, so with 0664 the right to write
         // comes through the group.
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
         // An ordinary user cannot give a file to root, so an owner still 0 means that the bytes
         // were written into the existing file and no new one took its place.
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
         // Nobody may enter this directory but not create, rename or remove names in it, so there
         // can be no temporary file beside dst and writing into dst itself is the one way left.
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
         // Both names lie in one directory and so on one file system, where equal inode numbers
         // mean the same file.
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
         // Elsewhere a job with a destination leaves its source alone. Here the two names are one
         // file, so the source shows the result as well.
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
         // An unusual mode on purpose: a new file made with 0666 under the common umask 022 would
         // have 0644 and be noticed.
         chmod("dst", 0604);
         // Giving a file away takes root. For other users the row still checks the bytes and the
         // mode, and the check repeats this condition.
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
         // The result does not fit within this limit, so writing fails partway, after the job has
         // begun its output.
         run.fileSizeLimit = 4096;
         return "";
     },
     {"/S src out.bin /pw/"},
     1,
     "Write failed",
     [](const RunResult&) {
         EXPECT_EQ(readFile("OUT.BIN"), "keep me");
         // The command names out.bin while the existing file is OUT.BIN, so a job that missed the
         // match would have left a second file under the typed spelling.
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
         // Opening a FIFO for writing normally waits until someone reads from it, and nobody does
         // here. The program has to look at the type of the file before such an open.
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
         // The runner skips the status for rows with -1, so it is checked here: a program killed
         // for hanging would not end with 0.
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
         // Of the 45 q and 255 p typed, the first 255 characters are 45 q and 210 p. The last 255
         // would be p alone, so the two letters tell which end was cut.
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
         // Exactly 255 is still within the limit, so the row also expects standard error to stay
         // empty.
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
         // The first password is acceptable and the second is not, so the refusal must come from a
         // test made on the second as well.
         run.stdinBytes = "one\n\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\n";
         return plainSource(run);
     },
     {"/DS src"},
     1,
     "outside code page 437",
     [](const RunResult&) { EXPECT_EQ(readFile("src"), BODIES.original); }},
    {"a password too long for the prompt's line counts by its first 255 characters",
     [](RunSetup& run) {
         // The same split as in the row with the password in the token, so cutting at the wrong
         // end would show here too.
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
    {"a long line at the prompt whose password ends at its comma is not cut",
     [](RunSetup& run) {
         run.stdinBytes = "abc," + std::string(300, 'x') + "\n";
         return plainSource(run);
     },
     {"/S src dst"},
     0,
     "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("dst"),
                   test::referenceTransform(BODIES.original, Direction::Scramble, "abc"));
     }},
    {"a read-only source keeps its bytes; the result stays aside",
     [](RunSetup& run) {
         plainSource(run);
         // Root may write a file whatever its mode, so when the tests run as root the refusal must
         // come from the program looking at the mode bits.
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
         // Fails without the right to set the flag or on a file system that does not know it;
         // either way the row is skipped.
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
         // Comes first in the check because the ASSERT below may end it early, and a file that
         // still has the flag cannot be deleted, not even by root.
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
         // On such a file the kernel refuses truncating, overwriting and renaming over it, for
         // root as well, so the result cannot go into place by either route.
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
         // The runner leaves standard error unchecked for rows with -1, so the row makes sure
         // itself that nothing was written there.
         EXPECT_EQ(run.err, "");
         EXPECT_EQ(readFile("new.Bin"), BODIES.scrambled);
         EXPECT_EQ(readFile("a.txt"), BODIES.original);
         EXPECT_EQ(readFile("A.TXT"), "twin");
     }},
    {"a refused password in the menu is told on the job's screen",
     [](RunSetup& run) {
         plainSource(run);
         // The empty line after the name chooses overwriting, and the refused password follows.
         // The k answers the key prompt on the job's screen and the 0 leaves the menu.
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
         // Opening this name to write without further care would empty the victim and put the
         // result there.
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
         chmod("QUOLT.FM0", 01600);  // an output under way, as a killed job leaves it
         // Just root can make the file another user's. For others the row still covers a stale
         // file of their own.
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
         // The link and its target lie in different directories, so replacing the typed name and
         // replacing the target give different outcomes.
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
         // The one file the pattern matches: if the program expanded the pattern, this file would
         // be scrambled.
         writeFile("s1.txt", "one");
         return "";
     },
     {"/S s*.txt /pw/"},
     1,
     "Cannot open the source file",
     [](const RunResult&) { EXPECT_EQ(readFile("s1.txt"), "one"); }},
    {"an access control list and a user attribute stay: the old command line in place",
     attributedSource,
     {"/S src /pw/"},
     0,
     "",
     [](const RunResult&) { expectResultWithAttributes("src"); }},
    {"an access control list and a user attribute stay: the new command line in place",
     attributedSource, newCommand({"-s"}, {"src"}), 0, "",
     [](const RunResult&) { expectResultWithAttributes("src"); }},
    {"an access control list and a user attribute stay: an existing destination",
     attributedDestination,
     {"/S src dst /pw/"},
     0,
     "",
     [](const RunResult&) { expectResultWithAttributes("dst"); }},
    {"an access control list and a user attribute stay: -f -o over an existing file",
     attributedDestination, newCommand({"-sf", "-o", "dst"}, {"src"}), 0, "",
     [](const RunResult&) { expectResultWithAttributes("dst"); }},
    {"an access control list and a user attribute stay: the menu's overwrite",
     [](RunSetup& run) {
         // Scramble, the name, overwrite, the password, the job's key, exit.
         run.stdinBytes = "1src\n\npw\nk0";
         return attributedSource(run);
     },
     {},
     -1,
     "",
     [](const RunResult& run) {
         EXPECT_EQ(run.err, "");
         expectResultWithAttributes("src");
     }},
    {"an ordinary user's own file keeps its access control list",
     [](RunSetup& run) {
         if (std::string skip = runAsNobody(run); !skip.empty()) {
             return skip;
         }
         chmod(".", 0777);
         const std::string skip = attributedSource(run);
         // Comes after the attributes are set by root. Nobody now owns the file, which gives it
         // the right to put the same list on a replacement.
         EXPECT_EQ(chown("src", 65534, 65534), 0);
         return skip;
     },
     newCommand({"-s"}, {"src"}), 0, "",
     [](const RunResult&) {
         expectResultWithAttributes("src");
         EXPECT_EQ(statusOf("src").st_uid, 65534U);
     }},
    {"an attribute the user may not set: the result is copied into the file",
     [](RunSetup& run) {
         if (std::string skip = runAsNobody(run); !skip.empty()) {
             return skip;
         }
         chmod(".", 0777);
         withPasswordVariable(run);
         plainSource(run);
         EXPECT_EQ(chown("src", 65534, 65534), 0);
         // Names under "security." take more rights than an ordinary user has. Nobody could not
         // copy this one to a new file, so replacing src would lose it, and keeping it means
         // writing into the old file.
         if (setxattr("src", "security.quolt-test", "x", 1, 0) != 0) {
             return std::string("the file system keeps no security attributes");
         }
         return std::string();
     },
     newCommand({"-s"}, {"src"}), 0, "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("src"), BODIES.scrambled);
         EXPECT_EQ(attributeOf("src", "security.quolt-test"), "x");
     }},
    {"another user's link in a shared sticky directory: -o does not follow it", othersLinks,
     newCommand({"-s", "-o", "pub/new"}, {"src"}), 1,
     "another user's symbolic link in a shared sticky directory", linksNotFollowed},
    {"another user's link in a shared sticky directory: -f -o does not follow it", othersLinks,
     newCommand({"-sf", "-o", "pub/link"}, {"src"}), 1,
     "another user's symbolic link in a shared sticky directory", linksNotFollowed},
    {"another user's link in a shared sticky directory: not read as a source", othersLinks,
     newCommand({"-s"}, {"pub/link"}), 1,
     "another user's symbolic link in a shared sticky directory", linksNotFollowed},
    {"another user's link in a shared sticky directory: the old command line's destination",
     othersLinks,
     {"/S src pub\\new /pw/"},
     1,
     "another user's symbolic link in a shared sticky directory",
     linksNotFollowed},
    {"another user's link in a shared sticky directory: the old command line's source",
     othersLinks,
     {"/S pub\\link /pw/"},
     1,
     "another user's symbolic link in a shared sticky directory",
     linksNotFollowed},
    {"another user's link in a shared sticky directory: the menu's destination",
     [](RunSetup& run) {
         // Scramble src into pub\link, the password, the job's key, exit.
         run.stdinBytes = "1src\npub\\link\npw\nk0";
         return othersLinks(run);
     },
     {},
     -1,
     "",
     [](const RunResult& run) {
         const std::size_t told = run.out.find("another user's symbolic link");
         ASSERT_NE(told, std::string::npos) << run.out;
         EXPECT_NE(run.out.find("Press any key to continue...", told), std::string::npos);
         // Besides the message on the screen, the menu must meet the same conditions as the two
         // command lines.
         linksNotFollowed(run);
     }},
    {"a link in a shared sticky directory owned by the directory's owner is followed",
     [](RunSetup& run) { return sharedDirectoryLinks(run, 0); },
     newCommand({"-sf", "-o", "pub/link"}, {"src"}), 0, "",
     [](const RunResult&) {
         // The result went through the link into the file behind it, and the link itself was kept.
         EXPECT_EQ(readFile("secret/old"), BODIES.scrambled);
         EXPECT_TRUE(fs::is_symlink("pub/link"));
     }},
    {"an ordinary user follows the link of the shared directory's owner",
     [](RunSetup& run) {
         if (std::string skip = runAsNobody(run); !skip.empty()) {
             return skip;
         }
         const std::string skip = sharedDirectoryLinks(run, 0);
         chmod(".", 0777);
         // Undoes the 0700 that sharedDirectoryLinks has just set, so it must come after that
         // call. Nobody has to pass through this directory and create "new" in it; otherwise the
         // row would fail on permissions and say nothing about links.
         chmod("secret", 0777);
         return skip;
     },
     newCommand({"-sf", "-o", "pub/new"}, {"src"}), 0, "",
     [](const RunResult&) {
         EXPECT_EQ(readFile("secret/new"), BODIES.scrambled);
         EXPECT_TRUE(fs::is_symlink("pub/new"));
     }},
    {"a dangling link as -o's output is refused", danglingLink,
     newCommand({"-s", "-o", "dangling"}, {"src"}), 1,
     "symbolic link to nothing (--force writes through it)", danglingLinkUntouched},
    {"a dangling link as -f -o's output is written through", danglingLink,
     newCommand({"-sf", "-o", "dangling"}, {"src"}), 0, "",
     [](const RunResult&) {
         // Forcing writes through the link: it must still be a link, and the missing target now
         // exists with the result.
         EXPECT_TRUE(fs::is_symlink("dangling"));
         EXPECT_EQ(readFile("nowhere"), BODIES.scrambled);
     }},
    {"a dangling link as the old command line's destination is refused",
     danglingLink,
     {"/S src dangling /pw/"},
     1,
     "symbolic link to nothing",
     danglingLinkUntouched},
    {"a dangling link as the menu's destination is refused",
     [](RunSetup& run) {
         run.stdinBytes = "1src\ndangling\npw\nk0";
         return danglingLink(run);
     },
     {},
     -1,
     "",
     [](const RunResult& run) {
         EXPECT_NE(run.out.find("symbolic link to nothing"), std::string::npos) << run.out;
         // This check is called by hand because the row first needs its own look at the screen.
         danglingLinkUntouched(run);
     }},
    {"a new -o output takes the default access control list of its directory",
     directoryKeepingOthersOut, newCommand({"-s", "-o", "dd/out"}, {"src"}), 0, "",
     [](const RunResult&) { expectModeOfANewFile("dd/out"); }},
    {"a new destination of the old command line takes its directory's default list",
     directoryKeepingOthersOut,
     {"/S src dd\\out /pw/"},
     0,
     "",
     [](const RunResult&) { expectModeOfANewFile("dd/out"); }},
};

// Has no members: a row's state lives in the test body and in its scratch directory, so rows can
// run alone or in another order.
class FaultTable : public testing::TestWithParam<FaultRow> {};

TEST_P(FaultTable, LeavesEveryFileWholeAndSaysWhatHappened) {
    const FaultRow& row = GetParam();
    // Made before the setup, whose relative file names depend on it.
    test::ScratchDirectory scratch;
    RunSetup run;
    const std::string skip = row.setup(run);
    if (!skip.empty()) {
        // Ends the test here, so the program is not started and the row's check does not run.
        GTEST_SKIP() << skip;
    }
    const RunResult result = test::runQuoltWith(row.arguments, run);
    if (row.status >= 0) {
        EXPECT_EQ(result.status, row.status) << result.err;
        if (row.message.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
            // Exactly one line, with its newline at the end: in "abc\n" the first newline is at 3
            // and the size is 4. A second line would put the first newline earlier than the last
            // character.
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        }
    }
    row.check(result);
    if (row.leavesTemporaryFile) {
        // Between the check, which may need the file, and the search for leftovers, which must not
        // find it.
        fs::remove("QUOLT.FM0");
    }
    EXPECT_TRUE(noTemporaryFileIn(".")) << row.name;
}

// Test names may hold letters, digits and underscores. Each run of other characters becomes one
// underscore, and one at the start is dropped: the first row's "a user's own quolt.fm0 ..."
// becomes 0_a_user_s_own_quolt_fm0_ and so on.
std::string rowName(const testing::TestParamInfo<FaultRow>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // above 127 may have.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    // The index keeps names apart even if two rows differ in punctuation alone.
    return joined({std::to_string(info.index), "_", name});
}

// Makes one test of each row, so a single one can be picked with a filter on its index or its
// words.
INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, testing::ValuesIn(ROWS), rowName);

}  // namespace
}  // namespace quolt
