#include "file_places.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>  // renameat
#include <cstdlib>
#include <string_view>
#include <vector>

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
// How the name of a file beside others begins.
constexpr std::string_view BESIDE_PREFIX = ".quolt-";

// The directories this run has swept of files left by ended jobs, each
// once (device and inode).
struct SweptDirectories {
    std::vector<std::pair<dev_t, ino_t>> done;
};

SweptDirectories swept;

// A name for a new file beside others in a directory, unlikely to be taken.
std::string besideName(unsigned attempt) {
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return std::string(BESIDE_PREFIX) + std::to_string(ownProcessId()) + "-" +
           std::to_string(ticks % 1000000) + "-" + std::to_string(attempt);
}

// The process that made a file beside others, from its name; 0 when the
// name is none of ours.
pid_t makerOf(std::string_view name) {
    if (name.substr(0, BESIDE_PREFIX.size()) != BESIDE_PREFIX) {
        return 0;
    }
    name.remove_prefix(BESIDE_PREFIX.size());
    const std::size_t dash = name.find('-');
    const std::string_view digits = name.substr(0, dash);
    if (dash == std::string_view::npos || digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return static_cast<pid_t>(std::atol(std::string(digits).c_str()));
}

// Removes the files beside others that jobs of this user left when they
// were killed (their process is gone), once a run for each directory.
void removeLeftoversOfEndedJobs(int directoryFd) {
    // A directory already swept this run is known by the descriptor it is
    // held by, without opening it for reading again.
    struct stat self {};
    if (fstat(directoryFd, &self) != 0 ||
        std::find(swept.done.begin(), swept.done.end(), std::pair{self.st_dev, self.st_ino}) !=
            swept.done.end()) {
        return;
    }
    const int listing = openAtBriefly(directoryFd, ".", O_RDONLY | O_DIRECTORY);
    if (listing < 0) {
        return;
    }
    DIR* directory = fdopendir(listing);
    if (directory == nullptr) {
        close(listing);
        return;
    }
    swept.done.emplace_back(self.st_dev, self.st_ino);
    while (const dirent* entry = readdir(directory)) {
        const pid_t maker = makerOf(entry->d_name);
        if (maker <= 0 || maker == ownProcessId() || kill(maker, 0) == 0 || errno != ESRCH) {
            continue;
        }
        const std::optional<struct stat> info = entryAt(listing, entry->d_name);
        if (info && S_ISREG(info->st_mode) && info->st_uid == effectiveUserId()) {
            (void)unlinkat(listing, entry->d_name, 0);
        }
    }
    closedir(directory);
}

}  // namespace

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
        place = splitPlace(target.front() == '/' ? target : place.directory + "/" + target);
    }
    throw OperationFailure{};
}

OwnedDescriptor createBeside(int directoryFd, int slot, std::string& name) {
    removeLeftoversOfEndedJobs(directoryFd);
    // Unnamed until it is complete, so that nothing is left should the run
    // be killed; a file system without unnamed files gets a named one, and
    // so does a process that could not link an unnamed file (linking one
    // takes a capability, or else /proc).
    name.clear();
    const bool linkable = effectiveUserId() == 0 || access("/proc/self/fd", F_OK) == 0;
    OwnedDescriptor unnamed{linkable ? openAtRetrying(directoryFd, ".", O_TMPFILE | O_RDWR, 0600)
                                     : -1};
    if (unnamed.isOpen()) {
        return unnamed;
    }
    return createNamedBeside(directoryFd, slot, name);
}

OwnedDescriptor createNamedBeside(int directoryFd, int slot, std::string& name) {
    for (unsigned attempt = 0; attempt < BESIDE_ATTEMPTS; ++attempt) {
        name = besideName(attempt);
        const InterruptsDeferred deferred;
        OwnedDescriptor file{openAtRetrying(directoryFd, name.c_str(),
                                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600)};
        if (file.isOpen()) {
            registerOutputForRemoval(slot, directoryFd, name);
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
        const std::string candidate = besideName(attempt);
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
