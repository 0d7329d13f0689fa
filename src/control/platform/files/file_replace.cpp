#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "descriptor_io.h"
#include "files.h"
#include "operation_failure.h"
#include "terminal.h"

namespace quolt {
namespace {

// The permission bits a replaced file keeps (no set-id or sticky bits).
constexpr mode_t PERMISSION_BITS = 0777;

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

// The real path of the regular file a system path leads to.
std::optional<std::string> regularFileAt(const std::string& path) {
    const std::optional<std::string> real = realPathOf(path);
    struct stat info {};
    if (!real || stat(real->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return real;
}

// The real path of the regular file a name leads to.
std::optional<std::string> regularFileBehind(const Text& name) {
    const std::optional<std::string> path = resolvedSystemPath(name);
    return path ? regularFileAt(*path) : std::nullopt;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in a directory durable. A directory that cannot be synced
// does not undo the rename, so this never fails.
void syncDirectory(const std::string& directory) {
    const OwnedDescriptor fd{openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY)};
    if (fd.isOpen()) {
        (void)fsync(fd.get());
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
    const OwnedDescriptor copy{mkostemp(beside.data(), O_CLOEXEC)};
    failUnless(copy.isOpen());
    setInterruptCleanupPath(beside);
    deferred.reset();
    const bool copied = stepCompleted([&] {
        failUnless(lseek(replacementFd, 0, SEEK_SET) == 0);
        copyAllOrFail(replacementFd, copy.get());
        failUnless(fchmod(copy.get(), permissions) == 0);
        failUnless(fsync(copy.get()) == 0);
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
    const std::optional<std::string> targetPath = resolvedSystemPath(target);
    const std::optional<std::string> replacementPath = resolvedSystemPath(replacement);
    failUnless(targetPath && replacementPath);
    replaceFileAtPath(*targetPath, *replacementPath);
}

void replaceFileAtPath(const std::string& target, const std::string& replacement) {
    const std::optional<std::string> targetPath = regularFileAt(target);
    const std::string* replacementPath = &replacement;
    failUnless(targetPath.has_value());
    struct stat targetInfo {};
    failUnless(stat(targetPath->c_str(), &targetInfo) == 0 && (targetInfo.st_mode & S_IWUSR) != 0);

    // The replacement itself, never a link planted under its name.
    const OwnedDescriptor result{openRetrying(replacementPath->c_str(), O_RDONLY | O_NOFOLLOW)};
    failUnless(result.isOpen());
    struct stat resultInfo {};
    failUnless(fstat(result.get(), &resultInfo) == 0 && S_ISREG(resultInfo.st_mode));
    failUnless(resultInfo.st_size == targetInfo.st_size);
    failUnless(resultInfo.st_dev != targetInfo.st_dev || resultInfo.st_ino != targetInfo.st_ino);

    const mode_t permissions = targetInfo.st_mode & PERMISSION_BITS;
    failUnless(fchmod(result.get(), permissions) == 0);
    failUnless(fsync(result.get()) == 0);
    if (rename(replacementPath->c_str(), targetPath->c_str()) == 0) {
        syncDirectory(directoryOf(*targetPath));
        return;
    }
    failUnless(errno == EXDEV);
    // The temporary file stays readable by its owner only until it is gone.
    (void)fchmod(result.get(), S_IRUSR | S_IWUSR);
    replaceAcrossFileSystems(result.get(), *targetPath, permissions, *replacementPath);
}

}  // namespace quolt
