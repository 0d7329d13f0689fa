// Which symbolic links a path may be followed through: the kernel's
// protected_symlinks rule, applied whatever the system's setting, and links
// that lead to nothing.
#include "link_rules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// Chown takes a bare number, so no account of this id has to exist. What counts is that it differs
// from root's id, which owns the directories in most of the root cases.
constexpr uid_t NOBODY = 65534;

bool runningAsRoot() { return geteuid() == 0; }

// A link made by the given user.
void linkOf(const char* target, const char* name, uid_t owner) {
    // The target is stored as text and read from the link's own directory, so "../f" in pub/l
    // means the f beside pub. It need not exist yet.
    fs::create_symlink(target, name);
    if (owner != geteuid()) {
        // lchown changes the link itself. chown would follow it and change the target's owner,
        // leaving the link with the owner under test unset.
        EXPECT_EQ(lchown(name, owner, owner), 0) << name;
    }
}

// A directory with the given mode (the umask left out) and owner.
void directoryOf(const char* name, mode_t mode, uid_t owner) {
    fs::create_directory(name);
    // The mode given at creation is cut by the umask, so a separate chmod is needed to get exactly
    // 01777 or 0777.
    EXPECT_EQ(chmod(name, mode), 0);
    if (owner != geteuid()) {
        EXPECT_EQ(chown(name, owner, owner), 0) << name;
    }
}

struct WalkCase {
    const char* what;
    bool needsRoot;  // makes entries of another user
    // Runs inside the case's own scratch directory, so its names are relative and can repeat from
    // case to case.
    std::function<void()> setup;
    const char* path;
    LinkVerdict verdict;
    // False with Followable means a plain missing name, which is told apart from a link to
    // nothing.
    bool reachesFile;  // the walk ends at an existing entry
    // Describes where the reached entry stands, not the links passed: pub/f expects true, but
    // pub/l leading to ../f expects false.
    bool shared;       // in a sticky directory everyone may write
};

// A link is refused when its directory is both sticky and writable by everyone, and its owner is
// neither the walking user nor the directory's owner. The cases after the first refusals each
// change one of these conditions and expect the link to be followed.
TEST(LinkRules, WalksAPathAsTheKernelsRuleWouldFollowIt) {
    const WalkCase cases[] = {
        {"a plain file", false, [] { writeFile("f", "x"); }, "f", LinkVerdict::Followable, true,
         false},
        {"a file in a shared sticky directory", false,
         [] {
             directoryOf("pub", 01777, geteuid());
             writeFile("pub/f", "x");
         },
         "pub/f", LinkVerdict::Followable, true, true},
        {"another user's link in a shared sticky directory", true,
         [] {
             // This runs as root, so user 0 is both the walker and the directory's owner, and
             // NOBODY's link matches neither.
             directoryOf("pub", 01777, 0);
             writeFile("f", "x");
             linkOf("../f", "pub/l", NOBODY);
         },
         "pub/l", LinkVerdict::Refused, false, false},
        {"another user's link as a directory on the way", true,
         [] {
             // The refused link is a middle component here. The walk stops at it, so nothing is
             // reached although d/f exists.
             directoryOf("pub", 01777, 0);
             fs::create_directory("d");
             writeFile("d/f", "x");
             linkOf("../d", "pub/l", NOBODY);
         },
         "pub/l/f", LinkVerdict::Refused, false, false},
        {"another user's link in a directory that is not sticky", true,
         [] {
             directoryOf("open", 0777, 0);
             writeFile("f", "x");
             linkOf("../f", "open/l", NOBODY);
         },
         "open/l", LinkVerdict::Followable, true, false},
        {"another user's link in a sticky directory others may not write", true,
         [] {
             directoryOf("closed", 01755, 0);
             writeFile("f", "x");
             linkOf("../f", "closed/l", NOBODY);
         },
         "closed/l", LinkVerdict::Followable, true, false},
        {"the link of a shared directory's owner", true,
         [] {
             directoryOf("pub", 01777, NOBODY);
             writeFile("f", "x");
             linkOf("../f", "pub/l", NOBODY);
         },
         "pub/l", LinkVerdict::Followable, true, false},
        {"this user's own link in a shared directory", false,
         [] {
             directoryOf("pub", 01777, geteuid());
             writeFile("f", "x");
             linkOf("../f", "pub/l", geteuid());
         },
         "pub/l", LinkVerdict::Followable, true, false},
        {"a link to nothing", false, [] { linkOf("nowhere", "l", geteuid()); }, "l",
         LinkVerdict::Dangling, false, false},
        {"a chain of links ending in nothing", false,
         [] {
             // The walk goes from first to second to sub/../nowhere. The directory sub has to
             // exist so that the missing part is the last name, nowhere.
             linkOf("second", "first", geteuid());
             linkOf("sub/../nowhere", "second", geteuid());
             fs::create_directory("sub");
         },
         "first", LinkVerdict::Dangling, false, false},
        {"a missing file is no link to nothing", false, [] {}, "missing", LinkVerdict::Followable,
         false, false},
        {"a link on the way to a missing file is no link to nothing", false,
         [] {
             fs::create_directory("d");
             linkOf("d", "l", geteuid());
         },
         "l/missing", LinkVerdict::Followable, false, false},
        {"a link to a directory, then its parent", false,
         [] {
             // ".." applies after the link is followed: l leads to a/b, whose parent is a, giving
             // a/f. Shortening the text l/../f to f would find nothing, as no f stands at the top.
             fs::create_directories("a/b");
             writeFile("a/f", "x");
             linkOf("a/b", "l", geteuid());
         },
         "l/../f", LinkVerdict::Followable, true, false},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !runningAsRoot()) {
            continue;  // another user's entries cannot be made
        }
        test::ScratchDirectory scratch;
        c.setup();
        const LinkWalk walk = walkLinks(std::string(c.path));
        EXPECT_EQ(walk.verdict, c.verdict);
        EXPECT_EQ(walk.reached.has_value(), c.reachesFile);
        EXPECT_EQ(walk.shared, c.shared);
        // The same entry by its full path, which also walks the directories above the scratch one.
        // They must not change the verdict.
        const LinkWalk absolute = walkLinks((scratch.path() / c.path).string());
        EXPECT_EQ(absolute.verdict, c.verdict);
    }
}

// An entry in a shared sticky directory may be replaced between the look
// and the open (by its owner's link, which the system may follow): the
// descriptor must be the file the walk reached.
TEST(LinkRules, AnEntryReplacedAfterTheWalkIsCaughtInASharedDirectoryOnly) {
    // Both rounds make the same swap, and only the directory's mode differs.
    for (const mode_t mode : {mode_t{01777}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        test::ScratchDirectory scratch;
        directoryOf("d", mode, geteuid());
        writeFile("d/f", "walked");
        writeFile("d/g", "swapped in");
        // The walk must come before the rename, since it is the earlier state that the descriptors
        // are compared with.
        const LinkWalk walk = walkLinks(std::string("d/f"));
        const int unchanged = open("d/f", O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE(openedWhatWasWalked(walk, unchanged));
        close(unchanged);
        // The rename puts another file under the same name, so the second open gets a different
        // file from the one walked.
        ASSERT_EQ(std::rename("d/g", "d/f"), 0);
        const int swapped = open("d/f", O_RDONLY | O_CLOEXEC);
        // With 01777 the swap must be reported (false). With 0755 the answer stays true, though
        // the file differs there too.
        EXPECT_EQ(openedWhatWasWalked(walk, swapped), mode != 01777);
        close(swapped);
    }
}

}  // namespace
}  // namespace quolt
