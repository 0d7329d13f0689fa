#include "job_source.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "descriptor_io.h"
#include "file_places.h"

namespace quolt {
namespace {

// The source of the job under way.
struct HeldSource {
    OwnedDescriptor lock;     // holds the lock while the job lives
    struct stat identity {};  // the file as it was when the lock was taken
    OwnedDescriptor awaited;  // the file another job holds, while this one waits
};

HeldSource held;

bool sameContentStamp(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

SourceHold holdJobSource(int descriptor, const std::string& path) {
    releaseJobSource();
    held.awaited.reset();
    OwnedDescriptor lock{fcntl(descriptor, F_DUPFD_CLOEXEC, 3)};
    failUnless(lock.isOpen());
    if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        failUnless(errno == EWOULDBLOCK);
        held.awaited = std::move(lock);
        return SourceHold::Busy;
    }
    const struct stat opened = statusOfDescriptor(lock.get());
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !sameInode(opened, named)) {
        return SourceHold::Moved;
    }
    held.lock = std::move(lock);
    held.identity = opened;
    return SourceHold::Held;
}

SourceHold holdJobSource(int descriptor, const Spelling& name) {
    return holdJobSource(descriptor, resolveSpelling(name));
}

void waitForJobSource() {
    if (!held.awaited.isOpen()) {
        return;
    }
    // A shared lock is granted once the exclusive holder lets go.
    while (flock(held.awaited.get(), LOCK_SH) != 0 && errno == EINTR) {
    }
    held.awaited.reset();
}

bool jobSourceUnchanged() {
    if (!held.lock.isOpen()) {
        return true;
    }
    struct stat now {};
    return fstat(held.lock.get(), &now) == 0 && sameContentStamp(now, held.identity);
}

bool jobSourceUnchanged(const std::optional<struct stat>& named) {
    if (!held.lock.isOpen()) {
        return true;
    }
    return named && sameInode(*named, held.identity) && sameContentStamp(*named, held.identity) &&
           jobSourceUnchanged();
}

void releaseJobSource() { held.lock.reset(); }

}  // namespace quolt
