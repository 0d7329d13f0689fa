#include "tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace quolt {
namespace {

constexpr const char* CHANGED_WHILE_WALKED = "changed while the tree was walked: passed over";

[[noreturn]] void failWith(std::string reason) {
    PathFailure failure;
    failure.reason = std::move(reason);
    throw failure;
}

// Where a directory lies: its mount (the mount's id where the system tells
// it, so that a bind mount of the same file system counts as another) and
// its inode.
struct Whereabouts {
    dev_t device = 0;
    ino_t inode = 0;
    bool hasMount = false;
    uint64_t mount = 0;
    bool operator==(const Whereabouts&) const = default;
};

constexpr unsigned LOOKED_AT = STATX_TYPE | STATX_INO | STATX_MNT_ID;

Whereabouts whereaboutsOf(const struct statx& info) {
    Whereabouts where;
    where.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    where.inode = info.stx_ino;
    where.hasMount = (info.stx_mask & STATX_MNT_ID) != 0;
    where.mount = where.hasMount ? info.stx_mnt_id : 0;
    return where;
}

// The same mount: the same device, and the same mount id where both tell one.
bool sameMount(const Whereabouts& a, const Whereabouts& b) {
    return a.device == b.device && (!a.hasMount || !b.hasMount || a.mount == b.mount);
}

// An open directory's whereabouts. Fails: the system refuses.
Whereabouts whereaboutsOfOpen(int fd) {
    struct statx info {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, LOOKED_AT, &info) != 0) {
        failWith(std::strerror(errno));
    }
    return whereaboutsOf(info);
}

std::string joinedPath(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// The names in an open directory but "." and "..", sorted. Fails: it cannot
// be read.
std::vector<std::string> sortedNames(int directoryFd) {
    const int listing = openAtBriefly(directoryFd, ".", O_RDONLY | O_DIRECTORY);
    DIR* stream = listing >= 0 ? fdopendir(listing) : nullptr;
    if (stream == nullptr) {
        const int error = errno;
        if (listing >= 0) {
            close(listing);
        }
        failWith(std::strerror(error));
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const int readError = errno;
    closedir(stream);
    if (readError != 0) {
        failWith(std::strerror(readError));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Opens the subdirectory name of parent that was just looked at (as
// seen), never through a link, and only when it is still that directory on
// the same mount. Fails with the reason it is passed over.
HeldDirectory openSubdirectory(int parent, const std::string& name, const Whereabouts& seen) {
    OwnedDescriptor opened{
        openAtRetrying(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK)};
    if (!opened.isOpen()) {
        const int error = errno;
        if (error != ELOOP && error != ENOTDIR) {
            failWith(std::strerror(error));
        }
        // No directory there now (with O_DIRECTORY a link tells ENOTDIR).
        struct stat now {};
        const bool link =
            fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(now.st_mode);
        failWith(link ? NOW_A_LINK : CHANGED_WHILE_WALKED);
    }
    if (!(whereaboutsOfOpen(opened.get()) == seen)) {
        failWith(CHANGED_WHILE_WALKED);
    }
    return std::make_shared<const OwnedDescriptor>(std::move(opened));
}

// A name of a directory as the walk looked at it, before any name of that
// directory was done: its kind and whereabouts, or why it could not be
// looked at.
struct LookedAt {
    std::string name;
    int error = 0;
    mode_t kind = 0;
    Whereabouts where;
};

std::vector<LookedAt> lookAtEach(int directoryFd, std::vector<std::string> names) {
    std::vector<LookedAt> looked;
    looked.reserve(names.size());
    for (std::string& name : names) {
        LookedAt seen;
        struct statx info {};
        // A mount point is known without entering it (nor mounting it).
        if (statx(directoryFd, name.c_str(),
                  AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT, LOOKED_AT,
                  &info) != 0) {
            seen.error = errno;
        } else {
            seen.kind = info.stx_mode & S_IFMT;
            seen.where = whereaboutsOf(info);
        }
        seen.name = std::move(name);
        looked.push_back(std::move(seen));
    }
    return looked;
}

void walkDirectory(const HeldDirectory& directory, const std::string& path, const Whereabouts& top,
                   const std::function<void(const TreeEntry&)>& visit) {
    std::vector<std::string> names;
    const std::string problem =
        failureReason([&] { names = sortedNames(directory->get()); }, "cannot be read");
    if (!problem.empty()) {
        visit({path, problem, {}, {}});
        return;
    }
    // Every name is looked at before any is done: a file or directory that
    // a link replaces while those before it are done is told, not followed.
    for (const LookedAt& seen : lookAtEach(directory->get(), std::move(names))) {
        const std::string inner = joinedPath(path, seen.name);
        if (seen.error != 0) {
            visit({inner, std::strerror(seen.error), {}, {}});
        } else if (S_ISREG(seen.kind)) {
            visit({inner, "", directory, seen.name});
        } else if (S_ISDIR(seen.kind) && sameMount(seen.where, top)) {
            HeldDirectory below;
            const std::string refused = failureReason(
                [&] { below = openSubdirectory(directory->get(), seen.name, seen.where); },
                "cannot be read");
            if (!refused.empty()) {
                visit({inner, refused, {}, {}});
            } else {
                walkDirectory(below, inner, top, visit);
            }
        }
    }
}

}  // namespace

void walkRegularFiles(const std::string& directory,
                      const std::function<void(const TreeEntry&)>& visit) {
    OwnedDescriptor opened{openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK)};
    Whereabouts top;
    const std::string problem = failureReason(
        [&] {
            if (!opened.isOpen()) {
                failWith(std::strerror(errno));
            }
            top = whereaboutsOfOpen(opened.get());
        },
        "cannot be read");
    if (!problem.empty()) {
        visit({directory, problem, {}, {}});
        return;
    }
    walkDirectory(std::make_shared<const OwnedDescriptor>(std::move(opened)), directory, top,
                  visit);
}

InputFile openFoundFile(const TreeEntry& found) {
    return openRegularFileAt(found.directory->get(), found.entry);
}

std::optional<struct stat> statusOfFound(const TreeEntry& found) {
    struct stat info {};
    if (fstatat(found.directory->get(), found.entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return info;
}

}  // namespace quolt
