#include "path_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "terminal.h"

namespace quolt {
namespace {

// The permission bits a replaced destination keeps (no set-id or sticky).
constexpr mode_t PERMISSION_BITS = 0777;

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

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a new file gets here: 0666 less the process's umask.
mode_t newFilePermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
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
    if (!stepCompleted([&] { copyAllOrFail(0, spool.get()); })) {
        failWithSystemError();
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

bool pathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

void requireReplaceableFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        failWithSystemError();
    }
    refuseUnlessRegular(info);
    if ((info.st_mode & S_IWUSR) == 0) {
        failWith("the file is read-only");
    }
}

PendingOutput createOutputBeside(const std::string& destination) {
    PendingOutput output;
    output.path = directoryOf(destination) + "/.quolt-XXXXXX";
    // Created and registered for removal as one step.
    const InterruptsDeferred deferred;
    output.descriptor = OwnedDescriptor{mkostemp(output.path.data(), O_CLOEXEC)};
    if (!output.descriptor.isOpen()) {
        failWithSystemError();
    }
    setInterruptCleanupPath(output.path);
    return output;
}

void discardOutput(const std::string& pendingPath) {
    (void)unlink(pendingPath.c_str());
    setInterruptCleanupPath("");
}

void placeOutput(const std::string& pendingPath, const std::string& destination,
                 bool replaceExisting) {
    struct stat existing {};
    if (stat(destination.c_str(), &existing) == 0) {
        if (!replaceExisting) {
            failWith("the output exists (--force replaces it)");
        }
        refuseUnlessRegular(existing);
        // The destination stays what it was: its permissions, and its owner
        // and group as far as this process may give them.
        (void)chown(pendingPath.c_str(), existing.st_uid, existing.st_gid);
        (void)chmod(pendingPath.c_str(), existing.st_mode & PERMISSION_BITS);
        if (rename(pendingPath.c_str(), destination.c_str()) != 0) {
            failWithSystemError();
        }
    } else {
        if (chmod(pendingPath.c_str(), newFilePermissions()) != 0) {
            failWithSystemError();
        }
        // A file that appeared meanwhile is not replaced either.
        int renamed = renameat2(AT_FDCWD, pendingPath.c_str(), AT_FDCWD, destination.c_str(),
                                RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that kind of rename: a new link cannot
            // replace anything either.
            renamed = link(pendingPath.c_str(), destination.c_str());
            if (renamed == 0) {
                (void)unlink(pendingPath.c_str());
            }
        }
        if (renamed != 0) {
            if (errno == EEXIST) {
                failWith("the output exists (--force replaces it)");
            }
            failWithSystemError();
        }
    }
    setInterruptCleanupPath("");
}

}  // namespace quolt
