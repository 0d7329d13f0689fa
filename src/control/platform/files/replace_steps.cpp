#include "replace_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <optional>

#include "file_places.h"
#include "operation_failure.h"
#include "output_cleanup.h"
#include "signals.h"

namespace quolt {
namespace {

// The file system cannot rename with this flag.
bool flagRefused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

bool standsThere(int directory, const std::string& entry, const FileIdentity& expected) {
    const std::optional<struct stat> now = entryAt(directory, entry);
    return now && identityOf(*now) == expected;
}

// The file that came out of an exchange is the one expected, changed only
// by the exchange itself.
bool cameOutUnchanged(int directory, const std::string& entry, const FileIdentity& expected) {
    const std::optional<struct stat> out = entryAt(directory, entry);
    if (!out) {
        return false;
    }
    const FileIdentity now = identityOf(*out);
    return now == renamedFrom(expected, now);
}

}  // namespace

ExactReplace replaceExactly(const struct stat& held, int fromDirectory, const std::string& from,
                            int toDirectory, const std::string& to, int slot,
                            const FileIdentity& expected) {
    // From the last look to the end, as one step as far as signals go: an
    // interruption never removes the file that came out before it is judged.
    const InterruptsDeferred deferred;
    const std::optional<struct stat> named = entryAt(fromDirectory, from);
    failUnless(named && sameInode(held, *named));
    if (!standsThere(toDirectory, to, expected)) {
        return ExactReplace::TargetChanged;
    }
    if (renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), RENAME_EXCHANGE) != 0) {
        if (!flagRefused(errno) ||
            renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), 0) != 0) {
            raiseSystemFailure();
        }
        unregisterOutput(slot);
        return ExactReplace::Done;
    }
    if (cameOutUnchanged(fromDirectory, from, expected)) {
        (void)unlinkat(fromDirectory, from.c_str(), 0);
        unregisterOutput(slot);
        return ExactReplace::Done;
    }
    if (renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), RENAME_EXCHANGE) != 0) {
        // The changed file is someone's: never removed as an output.
        unregisterOutput(slot);
        return ExactReplace::ChangedKept;
    }
    return ExactReplace::TargetChanged;
}

bool nameWithoutReplacing(const OwnedDescriptor& file, int fromDirectory, const std::string& name,
                          int toDirectory, const std::string& to, int slot) {
    const InterruptsDeferred deferred;
    if (name.empty()) {
        if (linkUnnamed(file.get(), toDirectory, to)) {
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
        raiseSystemFailure();
    }
    const std::optional<struct stat> named = entryAt(fromDirectory, name);
    failUnless(named && sameInode(statusOfDescriptor(file.get()), *named));
    if (renameat2(fromDirectory, name.c_str(), toDirectory, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        if (!flagRefused(errno)) {
            raiseSystemFailure();
        }
        if (linkat(fromDirectory, name.c_str(), toDirectory, to.c_str(), 0) != 0) {
            if (errno == EEXIST) {
                return false;
            }
            raiseSystemFailure();
        }
        (void)unlinkat(fromDirectory, name.c_str(), 0);
    }
    unregisterOutput(slot);
    return true;
}

}  // namespace quolt
