// Inputs named by their system path, as the Linux command line opens them.
#include "path_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "error_policy.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// What a name seen to be no FIFO opens as, whether or not a link lies on its
// path: the file itself ready to read, blocking as usual, or the reason it
// cannot be read.
TEST(PathFiles, AnInputOpensAsItsPathLeadsLinksOrNone) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* path;
        const char* problem;  // "" when it opens
    };
    const Case cases[] = {
        {"a file", [] {}, "f", ""},
        {"a file below a directory", [] {}, "d/g", ""},
        {"a file by its absolute path", [] {}, "", ""},
        {"a link to the file", [] { fs::create_symlink("f", "link"); }, "link", ""},
        {"a link on the way", [] { fs::create_directory_symlink("d", "dlink"); }, "dlink/g", ""},
        {"a directory", [] {}, "d", "Is a directory"},
        {"nothing", [] {}, "missing", "No such file or directory"},
        {"a device", [] {}, "/dev/null", "not a regular file"},
        {"a FIFO put in place after the look", [] { ASSERT_EQ(mkfifo("fifo", 0600), 0); }, "fifo",
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDirectory scratch;
        writeFile("f", "file f");
        fs::create_directory("d");
        writeFile("d/g", "file g");
        c.setup();
        const std::string path = *c.path != '\0' ? c.path : (fs::current_path() / "f").string();
        // A writer of its own keeps a FIFO from waiting, whatever the open does.
        const OwnedDescriptor writer{fs::exists("fifo") ? open("fifo", O_RDWR | O_CLOEXEC) : -1};
        InputFile input;
        const std::string problem =
            failureReason([&] { input = openInputFile(path, false); }, "no reason");
        EXPECT_EQ(problem, c.problem);
        if (!problem.empty()) {
            continue;
        }
        const std::string expected = path.ends_with("g") ? "file g" : "file f";
        EXPECT_EQ(input.length, static_cast<int64_t>(expected.size()));
        EXPECT_EQ(fcntl(input.descriptor.get(), F_GETFL) & O_NONBLOCK, 0);
        std::string bytes(expected.size() + 1, '\0');
        EXPECT_EQ(readRetrying(input.descriptor.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(expected.size()));
        bytes.resize(expected.size());
        EXPECT_EQ(bytes, expected);
    }
}

// A password file is written only as a regular file, new or replaced with
// replace: a device or a FIFO (with a reader, or none) is refused, left with
// its mode, and no byte reaches it.
TEST(PathFiles, APrivateFileIsWrittenOnlyAsARegularFile) {
    struct Case {
        const char* what;
        std::function<bool()> setup;  // false when the machine cannot make it
        bool replace;
        const char* problem;  // "" when the bytes are written
    };
    const Case cases[] = {
        {"a new file", [] { return true; }, false, ""},
        {"a regular file replaced", [] { return writeFile("p", "old"), true; }, true, ""},
        {"a regular file kept without replace", [] { return writeFile("p", "old"), true; }, false,
         "it exists (--force replaces it)"},
        {"a FIFO with a reader", [] { return mkfifo("p", 0644) == 0; }, true, "not a regular file"},
        {"a FIFO without a reader", [] { return mkfifo("p", 0644) == 0; }, true,
         "not a regular file"},
        // The null device's own numbers, as a node of the scratch directory.
        {"a device", [] { return mknod("p", S_IFCHR | 0666, makedev(1, 3)) == 0; }, true,
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDirectory scratch;
        if (!c.setup()) {
            continue;  // mknod needs root
        }
        struct stat before {};
        const bool existed = lstat("p", &before) == 0;
        const OwnedDescriptor reader{std::string_view(c.what).ends_with("with a reader")
                                         ? open("p", O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                                         : -1};
        const std::string problem =
            failureReason([&] { writePrivateFile("p", "secret", c.replace); }, "no reason");
        EXPECT_EQ(problem, c.problem);
        struct stat after {};
        ASSERT_EQ(lstat("p", &after), 0);
        if (problem.empty()) {
            EXPECT_EQ(test::readFile("p"), "secret");
            EXPECT_EQ(after.st_mode & 07777, 0600U);
        } else if (existed) {
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        if (reader.isOpen()) {
            char got = 0;
            EXPECT_LE(read(reader.get(), &got, 1), 0) << "the reader was sent the bytes";
        }
    }
}

}  // namespace
}  // namespace quolt
