#include "path_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "link_rules.h"

namespace quolt {
namespace {

// A password line must end within this many bytes.
constexpr std::size_t LINE_END_WITHIN = 4096;
constexpr const char* NO_LINE_END = "the password file has no line end";

constexpr const char* LINK_REFUSED =
    "reached through another user's symbolic link in a shared sticky directory: not followed";

[[noreturn]] void failWith(std::string reason) {
    PathFailure failure;
    failure.reason = std::move(reason);
    throw failure;
}

[[noreturn]] void failWithSystemError() { failWith(std::strerror(errno)); }

void refuseUnlessRegular(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        failWith(std::strerror(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        failWith("not a regular file");
    }
}

// A regular file opened without waiting, made to block as usual for the
// reads; fails for anything else.
InputFile regularInput(OwnedDescriptor descriptor, const struct stat& info, int flags) {
    refuseUnlessRegular(info);
    // Only the status flags given at the open can be set: clearing the one
    // needs no look at the rest.
    if (fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failWithSystemError();
    }
    return InputFile{std::move(descriptor), info.st_size};
}

// A private file without a name, in TMPDIR or /tmp, that goes when closed.
OwnedDescriptor unnamedTemporaryFile() {
    const char* setting = std::getenv("TMPDIR");
    const std::string directory = setting != nullptr && *setting != '\0' ? setting : "/tmp";
    OwnedDescriptor file{openRetrying(directory.c_str(), O_TMPFILE | O_RDWR, 0600)};
    if (file.isOpen()) {
        return file;
    }
    // A file system without unnamed files: a named one, removed at once.
    std::string pattern = directory + "/.quolt-XXXXXX";
    file = OwnedDescriptor{keepAboveCallers(mkostemp(pattern.data(), O_CLOEXEC))};
    if (!file.isOpen()) {
        failWithSystemError();
    }
    (void)unlink(pattern.c_str());
    return file;
}

// A stream (a pipe, a FIFO, a terminal) copied into a private file, read
// from its first byte: the scrambling needs the length before the first
// byte. Fails: the copy fails.
InputFile spooledInput(int fd) {
    OwnedDescriptor spool = unnamedTemporaryFile();
    if (const std::optional<OperationFailure> failure =
            failureOf([&] { spoolAllOrFail(fd, spool.get()); })) {
        failWith(std::strerror(failure->error));
    }
    const off_t length = lseek(spool.get(), 0, SEEK_CUR);
    if (length < 0 || lseek(spool.get(), 0, SEEK_SET) != 0) {
        failWithSystemError();
    }
    return InputFile{std::move(spool), length, true};
}

}  // namespace

bool namesDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

OperandLook lookAtOperand(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return {OperandKind::Unreadable, std::strerror(errno)};
    }
    if (S_ISDIR(info.st_mode)) {
        return {OperandKind::Directory, ""};
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        return {OperandKind::Other, ""};
    }
    // The rights of the user the program runs as, as an open would judge them.
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
        return {OperandKind::Unreadable, std::strerror(errno)};
    }
    return {S_ISREG(info.st_mode) ? OperandKind::Regular : OperandKind::Fifo, ""};
}

bool namesFifo(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

InputFile openInputFile(const std::string& path) {
    const LinkWalk walk = walkLinks(path);
    if (walk.verdict == LinkVerdict::Refused) {
        failWith(LINK_REFUSED);
    }
    // A FIFO (a shell's process substitution among them) is waited on until
    // its writer comes, as any reader waits, and read like a pipe on
    // standard input. Anything else is opened without blocking, so that a
    // FIFO put in its place meanwhile is refused rather than waited on.
    // The walk has already looked at what the path ends at.
    const bool fifo = walk.reached ? S_ISFIFO(walk.reached->st_mode) : namesFifo(path);
    const int flags = O_RDONLY | O_NOCTTY | (fifo ? 0 : O_NONBLOCK);
    OwnedDescriptor descriptor{openRetrying(path.c_str(), flags)};
    if (!descriptor.isOpen()) {
        failWithSystemError();
    }
    struct stat info {};
    if (fstat(descriptor.get(), &info) != 0) {
        failWithSystemError();
    }
    if (!openedWhatWasWalked(walk, descriptor.get())) {
        failWith(LINK_REFUSED);  // became a link between the look and the open
    }
    if (fifo && S_ISFIFO(info.st_mode)) {
        return spooledInput(descriptor.get());
    }
    return regularInput(std::move(descriptor), info, flags);
}

InputFile openInputFile(const std::string& path, bool fifo) {
    if (fifo) {
        return openInputFile(path);
    }
    // A path without a single link has none the link rule could refuse:
    // the system opens it as it checks that, and nothing needs walking.
    // Any other outcome is left to the walk, which meets the same refusal.
    constexpr int FLAGS = O_RDONLY | O_NOCTTY | O_NONBLOCK;
    OwnedDescriptor descriptor{openWithoutLinksRetrying(path.c_str(), FLAGS)};
    struct stat info {};
    if (!descriptor.isOpen() || fstat(descriptor.get(), &info) != 0) {
        return openInputFile(path);
    }
    return regularInput(std::move(descriptor), info, FLAGS);
}

InputFile openRegularFileAt(int directoryFd, const std::string& entry) {
    constexpr int FLAGS = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    OwnedDescriptor descriptor{openAtRetrying(directoryFd, entry.c_str(), FLAGS)};
    if (!descriptor.isOpen()) {
        if (errno == ELOOP) {
            failWith(NOW_A_LINK);
        }
        failWithSystemError();
    }
    struct stat info {};
    if (fstat(descriptor.get(), &info) != 0) {
        failWithSystemError();
    }
    return regularInput(std::move(descriptor), info, FLAGS);
}

InputFile standardInputAsFile() {
    struct stat info {};
    if (fstat(0, &info) != 0) {
        failWithSystemError();
    }
    // A regular file that tells length 0 may yet yield bytes (/proc): a stream.
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        OwnedDescriptor copy{ownCopyOf(0)};
        const off_t position = lseek(0, 0, SEEK_CUR);
        if (!copy.isOpen() || position < 0) {
            failWithSystemError();
        }
        return InputFile{std::move(copy), info.st_size > position ? info.st_size - position : 0};
    }
    return spooledInput(0);
}

void readAsStreamWhenSizeUnknown(InputFile& input) {
    struct stat info {};
    if (fstat(input.descriptor.get(), &info) != 0) {
        failWithSystemError();
    }
    readAsStreamWhenSizeUnknown(input, info.st_size);
}

void readAsStreamWhenSizeUnknown(InputFile& input, off_t size) {
    input.length = size;
    if (input.length == 0) {
        input = spooledInput(input.descriptor.get());
    }
}

std::string readLines(int fd, std::size_t count) {
    std::string text;
    std::size_t ends = 0;
    std::size_t lineStart = 0;  // where the line not yet ended begins
    std::array<char, LINE_END_WITHIN> block{};
    while (ends < count) {
        // A terminal gives a line a read, a pipe what it holds: neither
        // waits for more than a line end.
        const ssize_t got = readWaiting(fd, block.data(), block.size());
        if (got < 0) {
            failWithSystemError();
        }
        if (got == 0) {
            break;
        }
        const std::size_t scanned = text.size();
        text.append(block.data(), static_cast<std::size_t>(got));
        for (std::size_t at = scanned; at < text.size() && ends < count; ++at) {
            if (text[at] == '\n') {
                ++ends;
                lineStart = at + 1;
            }
        }
        if (ends == count) {
            // What was read past the last line stays for the next reader,
            // where the source can go back.
            const auto beyond = static_cast<off_t>(text.size() - lineStart);
            if (beyond > 0) {
                (void)lseek(fd, -beyond, SEEK_CUR);
            }
            text.resize(lineStart);
        } else if (text.size() - lineStart >= LINE_END_WITHIN) {
            failWith(NO_LINE_END);
        }
    }
    return text;
}

OwnedDescriptor openForReading(const std::string& path) {
    // A pipe is welcome here (a shell's process substitution).
    OwnedDescriptor file{openRetrying(path.c_str(), O_RDONLY | O_NOCTTY)};
    if (!file.isOpen()) {
        failWithSystemError();
    }
    return file;
}

void writePrivateFile(const std::string& path, std::string_view bytes, bool replace) {
    // Not blocking: a FIFO without a reader is refused at once, not waited on.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK |
                      (replace ? O_TRUNC : O_EXCL);
    const OwnedDescriptor file{openRetrying(path.c_str(), flags, S_IRUSR | S_IWUSR)};
    if (!file.isOpen()) {
        if (errno == EEXIST) {
            failWith("it exists (--force replaces it)");
        }
        if (errno == ENXIO) {
            failWith("not a regular file");
        }
        failWithSystemError();
    }
    // Only a regular file takes the bytes, and only its mode is changed: a
    // device or a FIFO is left as it was and learns nothing.
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        failWithSystemError();
    }
    if (!S_ISREG(info.st_mode)) {
        failWith("not a regular file");
    }
    // A file that was there keeps its mode: it is made private before the
    // bytes go in.
    if (fchmod(file.get(), S_IRUSR | S_IWUSR) != 0 || !writeAllTo(file.get(), bytes) ||
        fsync(file.get()) != 0) {
        failWithSystemError();
    }
}

}  // namespace quolt
