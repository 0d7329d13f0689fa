#include "file_places.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat, renameat2

#include "beside_files.h"
#include "link_rules.h"
#include "operation_failure.h"
#include "output_cleanup.h"
#include "process_identity.h"
#include "signals.h"

namespace quolt {
namespace {

// Symbolic links followed to reach a target.
constexpr int MAX_LINKS = 40;
// Names tried for a new file beside others before giving up.
constexpr unsigned BESIDE_ATTEMPTS = 100;
}  // namespace

// Gives the unnamed file fd a name of its own: the file itself, linked.
bool linkUnnamed(int fd, int directoryFd, const std::string& name) {
    if (linkat(fd, "", directoryFd, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    // Without the capability that needs, through its entry in /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), directoryFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void failUnless(bool condition) {
    if (!condition) {
        throw OperationFailure{};
    }
}

std::optional<struct stat> entryAt(int directoryFd, const std::string& name) {
    struct stat info {};
    if (fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return info;
}

struct stat statusOfDescriptor(int fd) {
    struct stat info {};
    failUnless(fstat(fd, &info) == 0);
    return info;
}

Place splitPlace(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {".", path, {}, {}};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), {}, {}};
}

Place finalPlace(const std::string& path) {
    Place place = splitPlace(path);
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        // Open for reading where it may be read, so that a rename in it can
        // be flushed through the same descriptor.
        OwnedDescriptor directory{openRetrying(place.directory.c_str(), O_RDONLY | O_DIRECTORY)};
        if (!directory.isOpen() && errno == EACCES) {
            directory =
                OwnedDescriptor{openRetrying(place.directory.c_str(), O_PATH | O_DIRECTORY)};
        }
        // The failure carries why the directory cannot be opened.
        if (!directory.isOpen()) {
            raiseSystemFailure();
        }
        failUnless(!place.entry.empty());
        const std::optional<struct stat> entry = entryAt(directory.get(), place.entry);
        if (!entry || !S_ISLNK(entry->st_mode)) {
            place.opened = std::move(directory);
            place.status = entry;
            return place;
        }
        // Never another user's link in a shared sticky directory.
        failUnless(mayFollowLink(directory.get(), *entry));
        std::string target(static_cast<std::size_t>(entry->st_size) + 256, '\0');
        const ssize_t length =
            readlinkat(directory.get(), place.entry.c_str(), target.data(), target.size());
        if (length < 0) {
            raiseSystemFailure();
        }
        failUnless(length > 0 && static_cast<std::size_t>(length) < target.size());
        target.resize(static_cast<std::size_t>(length));
        place = splitPlace(target.front() == '/' ? target : place.directory + "/" + target);
    }
    throw OperationFailure{};
}

OwnedDescriptor createBeside(int directoryFd, int slot, std::string& name, mode_t mode) {
    removeLeftoversOfEndedJobs(directoryFd);
    // Unnamed until it is complete, so that nothing is left should the run
    // be killed; a file system without unnamed files gets a named one, and
    // so does a process that could not link an unnamed file (linking one
    // takes a capability, or else /proc).
    name.clear();
    const bool linkable = effectiveUserId() == 0 || access("/proc/self/fd", F_OK) == 0;
    OwnedDescriptor unnamed{linkable ? openAtRetrying(directoryFd, ".", O_TMPFILE | O_RDWR, mode)
                                     : -1};
    if (unnamed.isOpen()) {
        return unnamed;
    }
    return createNamedBeside(directoryFd, slot, name, mode);
}

OwnedDescriptor createNamedBeside(int directoryFd, int slot, std::string& name, mode_t mode) {
    for (unsigned attempt = 0; attempt < BESIDE_ATTEMPTS; ++attempt) {
        name = besideName();
        const InterruptsDeferred deferred;
        OwnedDescriptor file{openAtRetrying(directoryFd, name.c_str(),
                                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode)};
        if (file.isOpen()) {
            // Held and marked as an output under way before it counts as
            // one: a sweep never removes it while this job lives.
            registerOutputForRemoval(slot, directoryFd, name);
            if (!stepCompleted([&] { claimBesideFile(file.get()); })) {
                removeRegistered(slot, directoryFd, name);
                throw OperationFailure{};
            }
            return file;
        }
        if (errno != EEXIST) {
            raiseSystemFailure();
        }
    }
    throw OperationFailure{};
}

void nameBeside(const OwnedDescriptor& file, int directoryFd, int slot, std::string& name) {
    if (!name.empty()) {
        return;
    }
    for (unsigned attempt = 0; attempt < BESIDE_ATTEMPTS; ++attempt) {
        const std::string candidate = besideName();
        const InterruptsDeferred deferred;
        if (linkUnnamed(file.get(), directoryFd, candidate)) {
            registerOutputForRemoval(slot, directoryFd, candidate);
            name = candidate;
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    throw OperationFailure{errno};
}

void removeRegistered(int slot, int directoryFd, const std::string& name) {
    const InterruptsDeferred deferred;
    if (!name.empty()) {
        (void)unlinkat(directoryFd, name.c_str(), 0);
    }
    unregisterOutput(slot);
}

void copyContent(int from, int to, off_t length) {
    failUnless(lseek(from, 0, SEEK_SET) == 0 && lseek(to, 0, SEEK_SET) == 0);
    copyAllOrFail(from, to);
    failUnless(ftruncate(to, length) == 0);
}

bool takeOwnership(int fd, const struct stat& mine, const struct stat& target) {
    if (mine.st_uid == target.st_uid && mine.st_gid == target.st_gid) {
        return true;
    }
    return fchown(fd, target.st_uid, target.st_gid) == 0;
}

void renameVerified(const struct stat& held, int fromDirectory, const std::string& from,
                    int toDirectory, const std::string& to, int slot) {
    const InterruptsDeferred deferred;
    const std::optional<struct stat> named = entryAt(fromDirectory, from);
    failUnless(named && sameInode(held, *named));
    failUnless(renameat(fromDirectory, from.c_str(), toDirectory, to.c_str()) == 0);
    unregisterOutput(slot);
}

void syncDirectory(int directoryFd) {
    // A directory held only as a place (O_PATH) is opened for the flush.
    if (fsync(directoryFd) == 0 || errno != EBADF) {
        return;
    }
    const OwnedDescriptor directory{openAtBriefly(directoryFd, ".", O_RDONLY | O_DIRECTORY)};
    if (directory.isOpen()) {
        (void)fsync(directory.get());
    }
}

}  // namespace quolt
