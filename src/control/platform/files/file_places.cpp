#include "file_places.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>  // renameat2

#include "link_rules.h"
#include "operation_failure.h"
#include "output_cleanup.h"
#include "signals.h"

namespace quolt {
namespace {

// Symbolic links followed to reach a target.
constexpr int MAX_LINKS = 40;
// Names tried for a new file beside others before giving up.
constexpr unsigned BESIDE_ATTEMPTS = 100;

// A path cut at its last slash; "." for a path without one.
Place splitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {".", path, {}, {}};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), {}, {}};
}

// A name for a new file beside others in a directory, unlikely to be taken.
std::string besideName(unsigned attempt) {
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return ".quolt-" + std::to_string(getpid()) + "-" + std::to_string(ticks % 1000000) + "-" +
           std::to_string(attempt);
}

}  // namespace

void failUnless(bool condition) {
    if (!condition) {
        throw OperationFailure{};
    }
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

Place finalPlace(const std::string& path) {
    Place place = splitPath(path);
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        OwnedDescriptor directory{openRetrying(place.directory.c_str(), O_PATH | O_DIRECTORY)};
        failUnless(directory.isOpen() && !place.entry.empty());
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
        failUnless(length > 0 && static_cast<std::size_t>(length) < target.size());
        target.resize(static_cast<std::size_t>(length));
        place = splitPath(target.front() == '/' ? target : place.directory + "/" + target);
    }
    throw OperationFailure{};
}

OwnedDescriptor createBeside(int directoryFd, int slot, std::string& name) {
    for (unsigned attempt = 0; attempt < BESIDE_ATTEMPTS; ++attempt) {
        name = besideName(attempt);
        const InterruptsDeferred deferred;
        OwnedDescriptor file{openAtRetrying(directoryFd, name.c_str(),
                                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600)};
        if (file.isOpen()) {
            registerOutputForRemoval(slot, directoryFd, name);
            return file;
        }
        failUnless(errno == EEXIST);
    }
    throw OperationFailure{};
}

void removeRegistered(int slot, int directoryFd, const std::string& name) {
    const InterruptsDeferred deferred;
    (void)unlinkat(directoryFd, name.c_str(), 0);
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

void renameVerified(int fd, int fromDirectory, const std::string& from, int toDirectory,
                    const std::string& to, int slot, unsigned int flags) {
    const struct stat held = statusOfDescriptor(fd);
    const InterruptsDeferred deferred;
    const std::optional<struct stat> named = entryAt(fromDirectory, from);
    failUnless(named && sameInode(held, *named));
    failUnless(renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), flags) == 0);
    unregisterOutput(slot);
}

void syncDirectory(int directoryFd) {
    const OwnedDescriptor directory{openAtRetrying(directoryFd, ".", O_RDONLY | O_DIRECTORY)};
    if (directory.isOpen()) {
        (void)fsync(directory.get());
    }
}

}  // namespace quolt
