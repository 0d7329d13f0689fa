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

}  // namespace

// hold, with the look at what the name carries now (none when nothing is
// there) given by the caller.
SourceHold HeldSource::holdAs(int descriptor, SourceUse use,
                              const std::function<std::optional<struct stat>()>& lookAtName) {
    release();
    awaited_.reset();
    OwnedDescriptor lock{ownCopyOf(descriptor)};
    failUnless(lock.isOpen());
    const int kind = use == SourceUse::Replace ? LOCK_EX : LOCK_SH;
    // A file system without these locks (some network and user-space ones)
    // cannot make jobs take turns; the file is still checked at the end.
    if (flock(lock.get(), kind | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL) {
        failUnless(errno == EWOULDBLOCK);
        awaited_ = std::move(lock);
        awaitedLock_ = kind;
        return SourceHold::Busy;
    }
    const struct stat opened = statusOfDescriptor(lock.get());
    const std::optional<struct stat> named = lookAtName();
    if (!named || !sameInode(opened, *named)) {
        failUnless(++movedRounds_ < MOVED_ROUNDS);
        return SourceHold::Moved;
    }
    movedRounds_ = 0;
    lock_ = std::move(lock);
    identity_ = opened;
    return SourceHold::Held;
}

SourceHold HeldSource::hold(int descriptor, const std::string& path, SourceUse use) {
    return holdAs(
        descriptor, use, [&]() -> std::optional<struct stat> {
            struct stat named {};
            return stat(path.c_str(), &named) == 0 ? std::optional{named} : std::nullopt;
        });
}

SourceHold HeldSource::holdAt(int descriptor, int directoryFd, const std::string& entry,
                              SourceUse use) {
    return holdAs(descriptor, use, [&] { return entryAt(directoryFd, entry); });
}

SourceHold HeldSource::hold(int descriptor, const Spelling& name, SourceUse use) {
    return hold(descriptor, resolveSpelling(name), use);
}

void HeldSource::waitForHolder() {
    if (!awaited_.isOpen()) {
        return;
    }
    // Granted once the holders in the way let go; let go at once, since the
    // file is to be opened afresh.
    while (flock(awaited_.get(), awaitedLock_) != 0 && errno == EINTR) {
    }
    awaited_.reset();
}

bool HeldSource::unchanged() const {
    if (!lock_.isOpen()) {
        return true;
    }
    struct stat now {};
    return fstat(lock_.get(), &now) == 0 && identityOf(now) == identityOf(identity_);
}

bool HeldSource::unchanged(const std::optional<struct stat>& named) const {
    if (!lock_.isOpen()) {
        return true;
    }
    return named && identityOf(*named) == identityOf(identity_) && unchanged();
}

std::optional<struct stat> HeldSource::status() const {
    return lock_.isOpen() ? std::optional<struct stat>{identity_} : std::nullopt;
}

int HeldSource::descriptor() const { return lock_.get(); }

void HeldSource::release() { lock_.reset(); }

}  // namespace quolt
