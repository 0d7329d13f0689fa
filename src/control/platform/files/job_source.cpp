#include "job_source.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "descriptor_io.h"
#include "file_identity.h"
#include "file_places.h"

namespace quolt {
namespace {

// Rounds in a row in which the name carried another file than the one
// opened, before giving up (each one means the file was replaced meanwhile).
constexpr int MOVED_ROUNDS = 64;

// The source of the job under way.
struct HeldSource {
    OwnedDescriptor lock;       // holds the lock while the job lives
    struct stat identity {};    // the file as it was when the lock was taken
    OwnedDescriptor awaited;    // the file another job holds, while this one waits
    int awaitedLock = LOCK_SH;  // the lock this job waits to get on it
    int movedRounds = 0;        // Moved answers in a row
};

HeldSource held;

}  // namespace

namespace {

// holdJobSource, with the look at what the name carries now (none when
// nothing is there) given by the caller.
template <class LookAtName>
SourceHold holdAs(int descriptor, SourceUse use, LookAtName&& lookAtName) {
    releaseJobSource();
    held.awaited.reset();
    OwnedDescriptor lock{ownCopyOf(descriptor)};
    failUnless(lock.isOpen());
    const int kind = use == SourceUse::Replace ? LOCK_EX : LOCK_SH;
    // A file system without these locks (some network and user-space ones)
    // cannot make jobs take turns; the file is still checked at the end.
    if (flock(lock.get(), kind | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL) {
        failUnless(errno == EWOULDBLOCK);
        held.awaited = std::move(lock);
        held.awaitedLock = kind;
        return SourceHold::Busy;
    }
    const struct stat opened = statusOfDescriptor(lock.get());
    const std::optional<struct stat> named = lookAtName();
    if (!named || !sameInode(opened, *named)) {
        failUnless(++held.movedRounds < MOVED_ROUNDS);
        return SourceHold::Moved;
    }
    held.movedRounds = 0;
    held.lock = std::move(lock);
    held.identity = opened;
    return SourceHold::Held;
}

}  // namespace

SourceHold holdJobSource(int descriptor, const std::string& path, SourceUse use) {
    return holdAs(
        descriptor, use, [&]() -> std::optional<struct stat> {
            struct stat named {};
            return stat(path.c_str(), &named) == 0 ? std::optional{named} : std::nullopt;
        });
}

SourceHold holdJobSourceAt(int descriptor, int directoryFd, const std::string& entry,
                           SourceUse use) {
    return holdAs(descriptor, use, [&] { return entryAt(directoryFd, entry); });
}

SourceHold holdJobSource(int descriptor, const Spelling& name, SourceUse use) {
    return holdJobSource(descriptor, resolveSpelling(name), use);
}

void waitForJobSource() {
    if (!held.awaited.isOpen()) {
        return;
    }
    // Granted once the holders in the way let go; let go at once, since the
    // file is to be opened afresh.
    while (flock(held.awaited.get(), held.awaitedLock) != 0 && errno == EINTR) {
    }
    held.awaited.reset();
}

bool jobSourceUnchanged() {
    if (!held.lock.isOpen()) {
        return true;
    }
    struct stat now {};
    return fstat(held.lock.get(), &now) == 0 && identityOf(now) == identityOf(held.identity);
}

bool jobSourceUnchanged(const std::optional<struct stat>& named) {
    if (!held.lock.isOpen()) {
        return true;
    }
    return named && identityOf(*named) == identityOf(held.identity) && jobSourceUnchanged();
}

std::optional<struct stat> heldSourceStatus() {
    return held.lock.isOpen() ? std::optional<struct stat>{held.identity} : std::nullopt;
}

int heldSourceDescriptor() { return held.lock.get(); }

void releaseJobSource() { held.lock.reset(); }

}  // namespace quolt
