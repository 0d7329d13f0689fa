#include "control/platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "control/error_policy.h"
#include "control/platform/files.h"
#include "control/platform/terminal.h"

namespace quolt {
namespace {

// Bytes moved per system call when a result is copied across file systems.
constexpr std::size_t COPY_BLOCK_BYTES = 256 * 1024;

// The permission bits a replaced file keeps (no set-id or sticky bits).
constexpr mode_t PERMISSION_BITS = 0777;

// A descriptor closed when the step that opened it ends, however it ends.
struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() {
        if (fd >= 0) {
            close(fd);
        }
    }
    bool isOpen() const { return fd >= 0; }
};

void failUnless(bool condition) {
    if (!condition) {
        throw OperationFailure{};
    }
}

// The canonical path of an existing file, links resolved.
std::optional<std::string> realPathOf(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The system path of a program name, or nothing when it cannot be resolved.
std::optional<std::string> resolvedSystemPath(const Text& name) {
    std::string path;
    if (!stepCompleted([&] { path = systemPath(name); })) {
        return std::nullopt;
    }
    return path;
}

// The real path of the regular file a name leads to.
std::optional<std::string> regularFileBehind(const Text& name) {
    const std::optional<std::string> path = resolvedSystemPath(name);
    if (!path) {
        return std::nullopt;
    }
    const std::optional<std::string> real = realPathOf(*path);
    struct stat info {};
    if (!real || stat(real->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return real;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Makes a rename in a directory durable. A directory that cannot be synced
// does not undo the rename, so this never fails.
void syncDirectory(const std::string& directory) {
    const ClosedAtEnd fd{openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY)};
    if (fd.isOpen()) {
        (void)fsync(fd.fd);
    }
}

void writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        failUnless(written > 0);
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void copyAll(int from, int to) {
    std::vector<char> block(COPY_BLOCK_BYTES);
    for (;;) {
        const ssize_t got = read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        failUnless(got >= 0);
        if (got == 0) {
            return;
        }
        writeAll(to, block.data(), static_cast<std::size_t>(got));
    }
}

// The result lies on another file system than the target: copy it to a new
// file beside the target, flush it, and rename that over the target. The
// copy is what an interrupt removes while it is being made.
void replaceAcrossFileSystems(int replacementFd, const std::string& target, mode_t permissions,
                              const std::string& replacementPath) {
    std::string beside = directoryOf(target) + "/.quolt-XXXXXX";
    std::optional<InterruptsDeferred> deferred;
    deferred.emplace();  // the copy is made and registered for removal as one step
    const ClosedAtEnd copy{mkostemp(beside.data(), O_CLOEXEC)};
    failUnless(copy.isOpen());
    setInterruptCleanupPath(beside);
    deferred.reset();
    const bool copied = stepCompleted([&] {
        failUnless(lseek(replacementFd, 0, SEEK_SET) == 0);
        copyAll(replacementFd, copy.fd);
        failUnless(fchmod(copy.fd, permissions) == 0);
        failUnless(fsync(copy.fd) == 0);
        failUnless(rename(beside.c_str(), target.c_str()) == 0);
    });
    if (!copied) {
        (void)unlink(beside.c_str());
        setInterruptCleanupPath(replacementPath);
        throw OperationFailure{};
    }
    setInterruptCleanupPath(replacementPath);
    syncDirectory(directoryOf(target));
    (void)unlink(replacementPath.c_str());
}

}  // namespace

std::string removableOutputPath(const Text& name) { return regularFileBehind(name).value_or(""); }

void removeIncompleteOutput(const Text& name) {
    const std::optional<std::string> path = regularFileBehind(name);
    if (path) {
        failUnless(unlink(path->c_str()) == 0 || errno == ENOENT);
    }
}

void replaceFileWith(const Text& target, const Text& replacement) {
    const std::optional<std::string> targetPath = regularFileBehind(target);
    const std::optional<std::string> replacementPath = resolvedSystemPath(replacement);
    failUnless(targetPath && replacementPath);
    struct stat targetInfo {};
    failUnless(stat(targetPath->c_str(), &targetInfo) == 0 && (targetInfo.st_mode & S_IWUSR) != 0);

    // The replacement itself, never a link planted under its name.
    const ClosedAtEnd result{openRetrying(replacementPath->c_str(), O_RDONLY | O_NOFOLLOW)};
    failUnless(result.isOpen());
    struct stat resultInfo {};
    failUnless(fstat(result.fd, &resultInfo) == 0 && S_ISREG(resultInfo.st_mode));
    failUnless(resultInfo.st_size == targetInfo.st_size);
    failUnless(resultInfo.st_dev != targetInfo.st_dev || resultInfo.st_ino != targetInfo.st_ino);

    const mode_t permissions = targetInfo.st_mode & PERMISSION_BITS;
    failUnless(fchmod(result.fd, permissions) == 0);
    failUnless(fsync(result.fd) == 0);
    if (rename(replacementPath->c_str(), targetPath->c_str()) == 0) {
        syncDirectory(directoryOf(*targetPath));
        return;
    }
    failUnless(errno == EXDEV);
    // The temporary file stays readable by its owner only until it is gone.
    (void)fchmod(result.fd, S_IRUSR | S_IWUSR);
    replaceAcrossFileSystems(result.fd, *targetPath, permissions, *replacementPath);
}

}  // namespace quolt
