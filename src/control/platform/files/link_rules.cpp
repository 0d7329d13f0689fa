#include "link_rules.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "descriptor_io.h"
#include "file_identity.h"
#include "operation_failure.h"
#include "process_identity.h"

namespace quolt {
namespace {

// Links followed on one path before the system itself gives up (ELOOP).
constexpr int MAX_LINKS = 40;
// A directory in which everyone may add entries but only their owners (and
// the directory's) may remove or replace them.
constexpr mode_t SHARED = S_ISVTX | S_IWOTH;

// Both bits must be set: mode 1777 passes, 0777 and 1755 do not.
bool isShared(int directoryFd) {
    struct stat directory {};
    return fstat(directoryFd, &directory) == 0 && (directory.st_mode & SHARED) == SHARED;
}

// The components of a path, the last one first, ready to be taken from
// the back.
void pushComponents(const std::string& path, std::vector<std::string>& pending) {
    // Empty parts are dropped: "a//b" gives a and b, pushed as b then a, so that a is taken first.
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) {
            parts.push_back(path.substr(at, slash - at));
        }
        at = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

std::optional<std::string> linkTarget(int directoryFd, const std::string& name,
                                      const struct stat& link) {
    // The size reported for a link may be 0 or out of date, hence the 256 spare bytes. A target
    // that fills the whole buffer may have been cut off and is rejected.
    std::string target(static_cast<std::size_t>(link.st_size) + 256, '\0');
    const ssize_t length = readlinkat(directoryFd, name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

}  // namespace

bool mayFollowLink(int directoryFd, const struct stat& link) {
    struct stat directory {};
    if (fstat(directoryFd, &directory) != 0) {
        return false;
    }
    return link.st_uid == effectiveUserId() || (directory.st_mode & SHARED) != SHARED ||
           link.st_uid == directory.st_uid;
}

LinkWalk walkLinks(const std::string& path) {
    LinkWalk walk;
    std::vector<std::string> pending;
    pushComponents(path, pending);
    OwnedDescriptor directory{
        openRetrying(!path.empty() && path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY)};
    int links = 0;
    bool endsInLink = false;  // the last component reached so far came from a link
    while (directory.isOpen() && !pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == ".") {
            continue;
        }
        struct stat entry {};
        if (fstatat(directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only a missing last component makes a link dangling; a directory missing on the way
            // leaves the verdict Followable.
            if (pending.empty() && endsInLink) {
                walk.verdict = LinkVerdict::Dangling;
            }
            return walk;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (!mayFollowLink(directory.get(), entry)) {
                walk.verdict = LinkVerdict::Refused;
                return walk;
            }
            const std::optional<std::string> target = linkTarget(directory.get(), name, entry);
            // The 41st link ends the walk with nothing reached, which also stops links that lead
            // in a circle.
            if (!target || ++links > MAX_LINKS) {
                return walk;
            }
            // Stays true once the last component was a link, so a chain of links ending in a
            // missing name still counts as dangling.
            endsInLink = endsInLink || pending.empty();
            // A relative target continues from the directory holding the link, which is still open
            // here.
            if (target->front() == '/') {
                directory = OwnedDescriptor{openRetrying("/", O_PATH | O_DIRECTORY)};
            }
            pushComponents(*target, pending);
            continue;
        }
        if (pending.empty()) {
            walk.reached = entry;
            walk.shared = isShared(directory.get());
            return walk;
        }
        if (!S_ISDIR(entry.st_mode)) {
            return walk;
        }
        // Should the entry have become a link since it was examined, this open fails and the loop
        // ends, so no unchecked link is followed.
        directory = OwnedDescriptor{
            openAtRetrying(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW)};
    }
    return walk;
}

LinkWalk walkLinks(const Spelling& name) {
    std::string path;
    if (!stepCompleted([&] { path = resolveSpelling(name); })) {
        return LinkWalk{};
    }
    return walkLinks(path);
}

bool openedWhatWasWalked(const LinkWalk& walk, int fd) {
    if (!walk.shared) {
        return true;
    }
    struct stat held {};
    return walk.reached && fstat(fd, &held) == 0 && sameInode(held, *walk.reached);
}

}  // namespace quolt
