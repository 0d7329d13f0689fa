// The file and directory operations against a scratch directory: what each
// does, and that each failure changes nothing.
#include "files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "descriptor_io.h"
#include "error_policy.h"
#include "file_job.h"
#include "job_source.h"
#include "path_files.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScratchDirectory;
using test::writeFile;

bool fails(const std::function<void()>& operation) { return !stepCompleted(operation); }

// A scratch directory whose open files are closed at the end.
struct FileScratch {
    ScratchDirectory scratch;
    ~FileScratch() { closeAllFiles(); }
};

mode_t permissionsOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(Files, ReadWriteAndLength) {
    FileScratch s;
    const std::string content = test::everyByte(70000);
    writeFile("source.bin", content);

    openBinary(1, spellingOf("SOURCE.BIN"));
    EXPECT_EQ(fileLength(1), 70000);
    EXPECT_EQ(readBytes(1, 65536), content.substr(0, 65536));
    EXPECT_EQ(fileLength(1), 70000);  // the length leaves the position alone
    EXPECT_EQ(readBytes(1, 65536), content.substr(65536));
    EXPECT_EQ(readBytes(1, 1), "");                  // the end is no failure
    EXPECT_TRUE(fails([] { writeBytes(1, "x"); }));  // byte mode does not write

    adoptOutputDescriptor(2, open("Result.Bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    writeBytes(2, content.substr(0, 3));
    writeBytes(2, content.substr(3));
    writeBytes(2, "");
    EXPECT_EQ(fileLength(2), 70000);
    EXPECT_TRUE(fails([] { readBytes(2, 1); }));  // output mode does not read
    closeAllFiles();
    EXPECT_EQ(readFile("Result.Bin"), content);
}

TEST(Files, ReadsMoreThanOneChunkAndOpensMissingFilesEmpty) {
    FileScratch s;
    const std::string content = test::everyByte((1U << 20) + 5);
    writeFile("big.bin", content);
    openBinary(1, spellingOf("big.bin"));
    EXPECT_EQ(readBytes(1, 2 << 20), content);
    closeFile(1);

    openBinary(1, spellingOf("Fresh.Dat"));
    EXPECT_EQ(fileLength(1), 0);
    EXPECT_EQ(readBytes(1, 10), "");
    closeFile(1);
    EXPECT_TRUE(fs::exists("Fresh.Dat"));
}

TEST(Files, FileNumbersAndRefusedOpens) {
    FileScratch s;
    writeFile("a.txt", "a");
    fs::create_directory("dir");
    // Each refusal leaves file number 1 free and creates nothing.
    const std::vector<Text> refused = {"", "*.TXT", "A?.TXT", "MISSING\\NEW.TXT", "DIR", "D:A.TXT"};
    for (const Text& name : refused) {
        EXPECT_TRUE(fails([&] { openBinary(1, spellingOf(name)); })) << name;
        EXPECT_TRUE(fails([] { fileLength(1); })) << name;
    }
    EXPECT_FALSE(fs::exists("MISSING"));
    for (const int number : {0, 3, -1}) {
        EXPECT_TRUE(fails([&] { openBinary(number, spellingOf("a.txt")); })) << number;
    }
    openBinary(1, spellingOf("a.txt"));
    EXPECT_TRUE(fails([] { openBinary(1, spellingOf("a.txt")); }));  // in use
    // Adopting into a number in use fails and closes the descriptor given.
    const int extra = open("b.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_TRUE(fails([&] { adoptOutputDescriptor(1, extra); }));
    EXPECT_EQ(fcntl(extra, F_GETFD), -1);
    EXPECT_GE(fileDescriptor(1), 0);
    closeFile(1);
    for (const int number : {1, 2, 0, 7}) {
        closeFile(number);  // not open: left alone
    }
    for (const auto& operation :
         std::vector<std::function<void()>>{[] { readBytes(1, 1); }, [] { writeBytes(2, "x"); },
                                            [] { fileLength(1); }, [] { fileDescriptor(2); }}) {
        EXPECT_TRUE(fails(operation));
    }
    // Descriptors do not leak into programs the shell starts.
    openBinary(2, spellingOf("a.txt"));
    EXPECT_NE(fcntl(fileDescriptor(2), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(Files, ReadOnlyFilesHoldEvenForRoot) {
    FileScratch s;
    writeFile("locked.txt", "keep");
    chmod("locked.txt", 0444);
    EXPECT_TRUE(isReadOnlyFile("LOCKED.TXT"));
    EXPECT_FALSE(isReadOnlyFile("missing.txt"));

    openBinary(1, spellingOf("LOCKED.TXT"));  // opened for reading only
    EXPECT_EQ(fcntl(fileDescriptor(1), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(readBytes(1, 10), "keep");
    closeFile(1);

    EXPECT_TRUE(fails([] { fileLength(2); }));
    EXPECT_EQ(readFile("locked.txt"), "keep");
    writeFile("open.txt", "");
    EXPECT_FALSE(isReadOnlyFile("OPEN.TXT"));
}

TEST(Files, TemporaryFileIsHeldAndNeverFollowsALink) {
    FileScratch s;
    writeFile("outside.txt", "precious");
    fs::create_symlink(s.scratch.path() / "outside.txt", "quolt.fm0");
    FileJob job;
    ASSERT_EQ(job.openTempFileOutput(2, spellingOf("QUOLT.FM0"), 0), TempFileClaim::Claimed);
    writeBytes(2, "new");
    closeFile(2);
    // Held while the job lives, also after its file number is closed.
    const int other = open("quolt.fm0", O_RDONLY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    job.setOutputAside();
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    EXPECT_FALSE(fs::is_symlink("quolt.fm0"));
    EXPECT_EQ(readFile("quolt.fm0"), "new");
    EXPECT_EQ(readFile("outside.txt"), "precious");
    EXPECT_EQ(permissionsOf("quolt.fm0"), 0600U);

    // The result set aside (and told of by the caller) is the next job's to
    // write over; changed since, it is someone's file and stays.
    ASSERT_EQ(job.openTempFileOutput(2, spellingOf("QUOLT.FM0"), 0), TempFileClaim::Claimed);
    EXPECT_EQ(fileLength(2), 0);
    writeBytes(2, "again");
    closeFile(2);
    job.setOutputAside();
    writeFile("quolt.fm0", "again, and more");
    EXPECT_EQ(job.openTempFileOutput(2, spellingOf("QUOLT.FM0"), 0), TempFileClaim::HoldsResult);
    EXPECT_EQ(readFile("quolt.fm0"), "again, and more");

    // A stale file (held by nobody) still marked as an output under way is
    // emptied and made private; one with bytes and without the mark stays
    // as it is; a second name of another file is never written into.
    fs::remove("quolt.fm0");
    writeFile("stale.tmp", "old content");
    chmod("stale.tmp", 01644);
    ASSERT_EQ(job.openTempFileOutput(2, spellingOf("stale.tmp"), 0), TempFileClaim::Claimed);
    EXPECT_EQ(fileLength(2), 0);
    closeFile(2);
    job.discardOutput();
    EXPECT_FALSE(fs::exists("stale.tmp"));
    writeFile("stale.tmp", "a user's own");
    EXPECT_EQ(job.openTempFileOutput(2, spellingOf("stale.tmp"), 0), TempFileClaim::HoldsResult);
    EXPECT_EQ(readFile("stale.tmp"), "a user's own");
    fs::remove("stale.tmp");
    fs::create_hard_link("outside.txt", "QUOLT.FM0");
    ASSERT_EQ(job.openTempFileOutput(2, spellingOf("QUOLT.FM0"), 0), TempFileClaim::Claimed);
    closeFile(2);
    job.discardOutput();
    EXPECT_EQ(readFile("outside.txt"), "precious");

    fs::create_directory("taken");
    EXPECT_TRUE(fails([&] { job.openTempFileOutput(2, spellingOf("TAKEN"), 0); }));
    EXPECT_TRUE(fs::is_directory("taken"));
}

// A job's end is its clean-up: an output that has not taken its place is
// removed and the source let go, whichever way the job ends; a result put in
// its place, or set aside, stays.
TEST(Files, AJobsEndRemovesAnOutputNotPlacedAndLetsItsSourceGo) {
    enum class Ending { Abandoned, Placed, SetAside };
    struct Case {
        const char* what;
        bool overwrite;  // the temporary file, else a file beside out.bin
        Ending ending;
        const char* source;  // what src.bin reads after the job
        const char* out;     // what out.bin reads; nullptr: nothing there
        bool tempLeft;       // QUOLT.FM0 is still there
    };
    const Case cases[] = {
        {"an overwrite abandoned", true, Ending::Abandoned, "plain", nullptr, false},
        {"an overwrite placed", true, Ending::Placed, "RESLT", nullptr, false},
        {"an overwrite set aside", true, Ending::SetAside, "plain", nullptr, true},
        {"a destination abandoned", false, Ending::Abandoned, "plain", "old", false},
        {"a destination placed", false, Ending::Placed, "plain", "RESLT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileScratch s;
        writeFile("src.bin", "plain");
        writeFile("out.bin", "old");
        const Spelling source = systemPathSpelling("src.bin");
        const Spelling target = c.overwrite ? source : systemPathSpelling("out.bin");
        {
            FileJob job;
            if (c.overwrite) {
                ASSERT_EQ(job.openTempFileOutput(2, spellingOf("QUOLT.FM0"), 0),
                          TempFileClaim::Claimed);
            }
            openSourceFile(1, source);
            ASSERT_EQ(job.source().hold(fileDescriptor(1), source, SourceUse::Replace),
                      SourceHold::Held);
            if (!c.overwrite) {
                job.openOutputBeside(2, target);
            }
            writeBytes(2, "RESLT");
            closeAllFiles();
            if (c.overwrite) {
                job.completeOutput();
            }
            if (c.ending == Ending::Placed) {
                ASSERT_EQ(job.placeOutput(target, ""), Placement::Done);
            } else if (c.ending == Ending::SetAside) {
                job.setOutputAside();
            }
        }
        EXPECT_EQ(readFile("src.bin"), c.source);
        if (c.out != nullptr) {
            EXPECT_EQ(readFile("out.bin"), c.out);
        }
        EXPECT_EQ(fs::exists("QUOLT.FM0"), c.tempLeft);
        EXPECT_EQ(test::noTemporaryFileIn("."), !c.tempLeft);
        // The source is let go: another job holds it at once.
        FileJob next;
        openSourceFile(1, source);
        EXPECT_EQ(next.source().hold(fileDescriptor(1), source, SourceUse::Replace),
                  SourceHold::Held);
        closeAllFiles();
    }
}

// A result meant only to create its destination never replaces a file that
// appeared there while the job ran; one that may replace it does.
TEST(Files, ANewDestinationNeverReplacesAFileThatAppearedMeanwhile) {
    for (const ExistingTarget existing : {ExistingTarget::Keep, ExistingTarget::Replace}) {
        FileScratch s;
        const Spelling out = systemPathSpelling("out.bin");
        FileJob job;
        job.openOutputBeside(2, out);
        writeBytes(2, "result");
        closeFile(2);
        writeFile("out.bin", "theirs");  // another process made it meanwhile
        const Placement placed = job.placeOutput(out, "", existing);
        if (existing == ExistingTarget::Keep) {
            EXPECT_EQ(placed, Placement::TargetUnchanged);
            EXPECT_EQ(readFile("out.bin"), "theirs");
        } else {
            EXPECT_EQ(placed, Placement::Done);
            EXPECT_EQ(readFile("out.bin"), "result");
        }
        EXPECT_TRUE(test::noTemporaryFileIn("."));
    }
}

// A result takes the place its destination's path names when the job ends,
// whatever became of the directory its new file was made in.
TEST(Files, AResultGoesWhereTheDestinationsPathLeadsAtTheEnd) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        Placement placed;
        const char* atPath;  // what d/out.bin reads at the end; nullptr: nothing there
        const char* moved;   // what moved/out.bin reads, when the directory moved
        const char* linked;  // what elsewhere.bin reads
    };
    const Case cases[] = {
        {"nothing happens", [] {}, Placement::Done, "result", nullptr, "elsewhere"},
        {"the directory is moved and another takes its path",
         [] {
             fs::rename("d", "moved");
             fs::create_directory("d");
             writeFile("d/out.bin", "new directory's");
         },
         Placement::Done, "result", "old", "elsewhere"},
        {"the directory is moved away", [] { fs::rename("d", "moved"); },
         Placement::TargetUnchanged, nullptr, "old", "elsewhere"},
        {"the destination becomes a link",
         [] {
             fs::remove("d/out.bin");
             fs::create_symlink("../elsewhere.bin", "d/out.bin");
         },
         Placement::Done, "result", nullptr, "result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileScratch s;
        fs::create_directory("d");
        writeFile("d/out.bin", "old");
        writeFile("elsewhere.bin", "elsewhere");
        const Spelling out = systemPathSpelling("d/out.bin");
        FileJob job;
        job.openOutputBeside(2, out);
        writeBytes(2, "result");
        closeFile(2);
        c.meanwhile();
        EXPECT_EQ(job.placeOutput(out, ""), c.placed);
        if (c.atPath != nullptr) {
            EXPECT_EQ(readFile("d/out.bin"), c.atPath);
        } else {
            EXPECT_FALSE(fs::exists("d/out.bin"));
        }
        if (c.moved != nullptr) {
            EXPECT_EQ(readFile("moved/out.bin"), c.moved);
            EXPECT_TRUE(test::noTemporaryFileIn("moved"));
        }
        EXPECT_EQ(readFile("elsewhere.bin"), c.linked);
        EXPECT_TRUE(test::noTemporaryFileIn("."));
        if (fs::is_directory("d")) {
            EXPECT_TRUE(test::noTemporaryFileIn("d"));
        }
    }
}

// A stream spooled into a file arrives whole and in order, whatever it is:
// a pipe (moved by splice), a socket (read and written), either of them
// non-blocking (as a caller may have left its end), a file; a source that
// cannot be read fails.
TEST(Files, SpoolingKeepsEveryByteOfAnySource) {
    ScratchDirectory scratch;
    std::signal(SIGPIPE, SIG_IGN);
    const std::string bytes = test::everyByte((3 << 20) + 12345);
    writeFile("source", bytes);
    enum class Source { Pipe, NonBlockingPipe, Socket, NonBlockingSocket, File, Directory };
    for (const Source source : {Source::Pipe, Source::NonBlockingPipe, Source::Socket,
                                Source::NonBlockingSocket, Source::File, Source::Directory}) {
        SCOPED_TRACE(static_cast<int>(source));
        int ends[2] = {-1, -1};
        const bool nonBlocking =
            source == Source::NonBlockingPipe || source == Source::NonBlockingSocket;
        if (source == Source::Pipe || source == Source::NonBlockingPipe) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        } else if (source == Source::Socket || source == Source::NonBlockingSocket) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        } else {
            ends[0] = open(source == Source::File ? "source" : ".", O_RDONLY | O_CLOEXEC);
        }
        if (nonBlocking) {
            ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        }
        OwnedDescriptor from{ends[0]};
        OwnedDescriptor feeding{ends[1]};
        std::thread feeder([&] {
            if (nonBlocking) {
                // The spool finds the stream empty at first.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (feeding.isOpen()) {
                (void)writeAllTo(feeding.get(), bytes);
                feeding.reset();
            }
        });
        const OwnedDescriptor spool{open("spool", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
        const bool spooled = !fails([&] { spoolAllOrFail(from.get(), spool.get()); });
        from.reset();  // a spool that stopped early ends the feeding, not the test
        feeder.join();
        EXPECT_EQ(spooled, source != Source::Directory);
        if (spooled) {
            EXPECT_TRUE(readFile("spool") == bytes);
        }
    }
}

// A password line on a pipe its writer left non-blocking is waited for, not
// refused because it has not come yet.
TEST(Files, LinesAreWaitedForOnANonBlockingPipe) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    OwnedDescriptor from{ends[0]};
    OwnedDescriptor feeding{ends[1]};
    ASSERT_EQ(fcntl(from.get(), F_SETFL, fcntl(from.get(), F_GETFL) | O_NONBLOCK), 0);
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)writeAllTo(feeding.get(), "pw\nsecond\n");
    });
    std::string lines;
    const std::string problem = failureReason([&] { lines = readLines(from.get(), 2); }, "");
    feeder.join();
    EXPECT_EQ(problem, "");
    EXPECT_EQ(lines, "pw\nsecond\n");
}

// A spool whose file stops taking bytes (here at the file-size limit) fails
// with the file's error, even while the pipe's writer goes on writing and the
// bytes in flight fill every pipe between: it is never left waiting on a
// writer that does not stop.
TEST(Files, ASpoolThatCannotBeWrittenFailsWithoutWaitingForTheWriter) {
    ScratchDirectory scratch;
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    OwnedDescriptor from{ends[0]};
    OwnedDescriptor feeding{ends[1]};
    std::thread feeder([&] {
        const std::string block(1 << 16, 'x');
        while (writeAllTo(feeding.get(), block)) {
        }
    });
    const OwnedDescriptor spool{open("spool", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 4 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::optional<OperationFailure> failure =
        failureOf([&] { spoolAllOrFail(from.get(), spool.get()); });
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    from.reset();  // the feeder's next write fails, and it stops
    feeder.join();
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, EFBIG);
}

TEST(Files, OnlyRegularFilesAreOpenedAsFiles) {
    FileScratch s;
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    // Neither waits for a writer: both refuse at once.
    EXPECT_TRUE(fails([] { openBinary(1, spellingOf("PIPE")); }));
    EXPECT_TRUE(fails([] { openSourceFile(1, Spelling{"pipe"}); }));
    writeFile("plain", "x");
    openSourceFile(1, Spelling{"plain"});
    EXPECT_EQ(fcntl(fileDescriptor(1), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY);
    closeFile(1);
    EXPECT_TRUE(fails([] { openSourceFile(1, Spelling{"missing"}); }));
    EXPECT_FALSE(fs::exists("missing"));
}

TEST(Files, WritingToAFullDiskFails) {
    FileScratch s;
    adoptOutputDescriptor(2, open("/dev/full", O_WRONLY | O_CLOEXEC));
    EXPECT_TRUE(fails([] { writeBytes(2, "no room"); }));
}

TEST(Files, FileExistsCountsVisibleRegularFiles) {
    FileScratch s;
    fs::create_directories("sub/empty");
    writeFile("test.txt", "t");
    writeFile("sub/deep.dat", "d");
    writeFile(".hidden", "h");
    fs::create_directory("hideout");
    writeFile("hideout/.only", "h");
    ASSERT_EQ(mkfifo("hideout/pipe", 0600), 0);
    fs::create_symlink("test.txt", "link.lnk");
    fs::create_symlink("nowhere", "dangling.lnk");
    struct Case {
        Text name;
        std::optional<bool> exists;  // none: fails
    };
    const std::vector<Case> cases = {
        {"TEST.TXT", true},
        {"test.txt", true},
        {"*.TXT", true},
        {"T??T.*", true},
        {"*.*", true},
        {"C:", true},
        {"SUB\\", true},
        {"sub/", true},
        {"C:SUB\\*.DAT", true},
        {"LINK.LNK", true},
        {"DANGLING.LNK", false},
        {"MISSING.TXT", false},
        {"*.NONE", false},
        {".HIDDEN", false},
        {"SUB", false},
        {"SUB\\EMPTY\\", false},
        {"HIDEOUT\\", false},
        {"HIDEOUT\\PIPE", false},
        {"SUB\\..", false},
        {"NOPE\\TEST.TXT", std::nullopt},
        {"NOPE\\*.*", std::nullopt},
        {"NOPE\\", std::nullopt},
        {"TEST.TXT\\X", std::nullopt},
        {"D:TEST.TXT", std::nullopt},
        {"b:", std::nullopt},
        {"", false},  // an empty answer names no file
    };
    for (const Case& c : cases) {
        std::optional<bool> exists;
        runStep([&] { exists = fileExists(c.name); });
        EXPECT_EQ(exists, c.exists) << c.name;
    }
}

TEST(Files, DirectoriesAndDrives) {
    FileScratch s;
    fs::create_directories("sub/Inner");
    const fs::path here = fs::current_path();
    Text expected = "C:" + here.string();
    for (char& c : expected) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(currentDirectory(), expected);

    changeDirectory("SUB\\INNER");
    EXPECT_EQ(fs::current_path(), here / "sub" / "Inner");
    EXPECT_EQ(currentDirectory(), expected + "\\sub\\Inner");
    changeDirectory("..");
    EXPECT_EQ(fs::current_path(), here / "sub");
    for (const Text& refused :
         {Text(""), Text("MISSING"), Text("IN*"), Text("D:\\"), Text("INNER\\?")}) {
        EXPECT_TRUE(fails([&] { changeDirectory(refused); })) << refused;
        EXPECT_EQ(fs::current_path(), here / "sub");
    }
    changeDirectory("C:\\");
    EXPECT_EQ(currentDirectory(), "C:\\");
    changeDirectory(expected);
    EXPECT_EQ(fs::current_path(), here);

    // The directory reads in code page 437 and takes its own reading back.
    fs::create_directory("\xc3\xa9t\xc3\xa9");  // été
    changeDirectory("\x90T\x90");
    EXPECT_EQ(currentDirectory(), expected + "\\\x82t\x82");
    changeDirectory("..");
    changeDirectory(expected + "\\\x82t\x82");
    EXPECT_EQ(fs::current_path(), here / "\xc3\xa9t\xc3\xa9");
    changeDirectory(expected);

    struct Case {
        Text drive;
        bool accepted;
    };
    const std::vector<Case> drives = {{"C", true}, {"c:", true}, {"A", true},  {"z:\\x", true},
                                      {"", false}, {"1", false}, {":", false}, {"\x84", false}};
    for (const Case& c : drives) {
        EXPECT_EQ(!fails([&] { changeDrive(c.drive); }), c.accepted) << c.drive;
        EXPECT_EQ(currentDirectory(), expected);
    }
}

TEST(Files, SameFileAndSystemPath) {
    FileScratch s;
    writeFile("test.txt", "t");
    writeFile("other.txt", "o");
    fs::create_symlink("test.txt", "alias");
    EXPECT_TRUE(sameFile("TEST.TXT", "test.txt"));
    EXPECT_TRUE(sameFile("ALIAS", "Test.Txt"));
    EXPECT_FALSE(sameFile("TEST.TXT", "OTHER.TXT"));
    EXPECT_FALSE(sameFile("TEST.TXT", "MISSING.TXT"));
    EXPECT_FALSE(sameFile("TEST.TXT", "D:TEST.TXT"));
    EXPECT_EQ(systemPath("TEST.TXT"), "test.txt");
    EXPECT_EQ(systemPath("NEW\\\x81.TXT"), "NEW/\xc3\xbc.TXT");
}

}  // namespace
}  // namespace quolt
