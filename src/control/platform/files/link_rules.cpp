#include "link_rules.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "descriptor_io.h"
#include "operation_failure.h"

namespace quolt {
namespace {

// Links followed on one path before the system itself gives up (ELOOP).
constexpr int MAX_LINKS = 40;

// The components of a path, the last one first, ready to be taken from
// the back.
void pushComponents(const std::string& path, std::vector<std::string>& pending) {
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
    constexpr mode_t SHARED = S_ISVTX | S_IWOTH;
    return link.st_uid == geteuid() || (directory.st_mode & SHARED) != SHARED ||
           link.st_uid == directory.st_uid;
}

LinkWalk walkLinks(const std::string& path) {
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
            return pending.empty() && endsInLink ? LinkWalk::Dangling : LinkWalk::Followable;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (!mayFollowLink(directory.get(), entry)) {
                return LinkWalk::Refused;
            }
            const std::optional<std::string> target = linkTarget(directory.get(), name, entry);
            if (!target || ++links > MAX_LINKS) {
                return LinkWalk::Followable;
            }
            endsInLink = endsInLink || pending.empty();
            if (target->front() == '/') {
                directory = OwnedDescriptor{openRetrying("/", O_PATH | O_DIRECTORY)};
            }
            pushComponents(*target, pending);
            continue;
        }
        if (pending.empty() || !S_ISDIR(entry.st_mode)) {
            return LinkWalk::Followable;
        }
        directory = OwnedDescriptor{
            openAtRetrying(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW)};
    }
    return LinkWalk::Followable;
}

LinkWalk walkLinks(const Spelling& name) {
    std::string path;
    if (!stepCompleted([&] { path = resolveSpelling(name); })) {
        return LinkWalk::Followable;
    }
    return walkLinks(path);
}

}  // namespace quolt
