#include "file_attributes.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "descriptor_io.h"
#include "file_places.h"

namespace quolt {
namespace {

// Access control lists, which a new file may have got from its directory's
// default list where the file it replaces has none.
constexpr std::string_view ACL_PREFIX = "system.posix_acl_";
// File capabilities, which a new file in a changed file's place does not
// get, as it gets no set-id bits.
constexpr std::string_view CAPABILITIES = "security.capability";

// The names of a file's attributes; none when they cannot be listed. A file
// system without attributes has no names.
std::optional<std::vector<std::string>> attributeNames(int fd) {
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return std::vector<std::string>{};
            }
            return std::nullopt;
        }
        if (size == 0) {
            return std::vector<std::string>{};  // none; a list of size 0 would only ask again
        }
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) {
            continue;  // grown meanwhile
        }
        if (got < 0) {
            return std::nullopt;
        }
        list.resize(static_cast<std::size_t>(got));
        std::vector<std::string> names;
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find('\0', at), list.size());
            if (end > at) {
                names.push_back(list.substr(at, end - at));
            }
            at = end + 1;
        }
        return names;
    }
}

// An attribute's value: what it holds, absent, or unreadable.
struct Value {
    bool readable = true;
    std::optional<std::string> bytes;  // none when the file has no such attribute
};

Value attributeValue(int fd, const std::string& name) {
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            return errno == ENODATA ? Value{} : Value{false, std::nullopt};
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fgetxattr(fd, name.c_str(), bytes.data(), bytes.size());
        if (got < 0 && errno == ERANGE) {
            continue;
        }
        if (got < 0) {
            return errno == ENODATA ? Value{} : Value{false, std::nullopt};
        }
        bytes.resize(static_cast<std::size_t>(got));
        return Value{true, bytes};
    }
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool carryAttributes(int from, int to) {
    const std::optional<std::vector<std::string>> wanted = attributeNames(from);
    const std::optional<std::vector<std::string>> present = attributeNames(to);
    if (!wanted || !present) {
        return false;
    }
    for (const std::string& name : *wanted) {
        if (name == CAPABILITIES) {
            continue;
        }
        const Value value = attributeValue(from, name);
        if (!value.readable) {
            return false;
        }
        if (!value.bytes) {
            continue;  // removed meanwhile
        }
        // One the new file already holds as it is (a security label given by
        // the system) needs no right to set.
        const Value has = attributeValue(to, name);
        if (has.readable && has.bytes == value.bytes) {
            continue;
        }
        if (fsetxattr(to, name.c_str(), value.bytes->data(), value.bytes->size(), 0) != 0) {
            return false;
        }
    }
    for (const std::string& name : *present) {
        const bool kept = std::find(wanted->begin(), wanted->end(), name) != wanted->end();
        if (!kept && startsWith(name, ACL_PREFIX) && fremovexattr(to, name.c_str()) != 0 &&
            errno != ENODATA) {
            return false;
        }
    }
    return true;
}

bool carryAttributesOf(int directoryFd, const std::string& entry, const struct stat& expected,
                       int to) {
    OwnedDescriptor from;
    for (const int access : {O_RDONLY, O_WRONLY}) {
        if (!from.isOpen()) {
            from = OwnedDescriptor{
                openAtRetrying(directoryFd, entry.c_str(), access | O_NOFOLLOW | O_NONBLOCK)};
        }
    }
    struct stat held {};
    return from.isOpen() && fstat(from.get(), &held) == 0 && sameInode(held, expected) &&
           carryAttributes(from.get(), to);
}

}  // namespace quolt
