#include "path_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "link_rules.h"

namespace quolt {
namespace {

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
    file = OwnedDescriptor{mkostemp(pattern.data(), O_CLOEXEC)};
    if (!file.isOpen()) {
        failWithSystemError();
    }
    (void)unlink(pattern.c_str());
    return file;
}

}  // namespace

InputFile openInputFile(const std::string& path) {
    const LinkWalk walk = walkLinks(path);
    if (walk.verdict == LinkVerdict::Refused) {
        failWith(LINK_REFUSED);
    }
    // Not blocking: a FIFO must be refused, not waited on.
    InputFile input{OwnedDescriptor{openRetrying(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK)},
                    0};
    if (!input.descriptor.isOpen()) {
        failWithSystemError();
    }
    struct stat info {};
    if (fstat(input.descriptor.get(), &info) != 0) {
        failWithSystemError();
    }
    refuseUnlessRegular(info);
    if (!openedWhatWasWalked(walk, input.descriptor.get())) {
        failWith(LINK_REFUSED);  // became a link between the look and the open
    }
    const int flags = fcntl(input.descriptor.get(), F_GETFL);
    if (flags < 0 || fcntl(input.descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failWithSystemError();
    }
    input.length = info.st_size;
    return input;
}

InputFile standardInputAsFile() {
    struct stat info {};
    if (fstat(0, &info) != 0) {
        failWithSystemError();
    }
    if (S_ISREG(info.st_mode)) {
        OwnedDescriptor copy{fcntl(0, F_DUPFD_CLOEXEC, 3)};
        const off_t position = lseek(0, 0, SEEK_CUR);
        if (!copy.isOpen() || position < 0) {
            failWithSystemError();
        }
        return InputFile{std::move(copy), info.st_size > position ? info.st_size - position : 0};
    }
    OwnedDescriptor spool = unnamedTemporaryFile();
    if (const std::optional<OperationFailure> failure =
            failureOf([&] { copyAllOrFail(0, spool.get()); })) {
        failWith(std::strerror(failure->error));
    }
    const off_t length = lseek(spool.get(), 0, SEEK_CUR);
    if (length < 0 || lseek(spool.get(), 0, SEEK_SET) != 0) {
        failWithSystemError();
    }
    return InputFile{std::move(spool), length};
}

std::string readLines(int fd, std::size_t count) {
    std::string text;
    std::size_t ends = 0;
    char byte = 0;
    while (ends < count) {
        const ssize_t got = readRetrying(fd, &byte, 1);
        if (got < 0) {
            failWithSystemError();
        }
        if (got == 0) {
            break;
        }
        text += byte;
        ends += byte == '\n' ? 1 : 0;
    }
    return text;
}

std::string readLinesFromPath(const std::string& path, std::size_t count) {
    // A pipe is welcome here (a shell's process substitution).
    const OwnedDescriptor file{openRetrying(path.c_str(), O_RDONLY | O_NOCTTY)};
    if (!file.isOpen()) {
        failWithSystemError();
    }
    return readLines(file.get(), count);
}

}  // namespace quolt
