// Claiming the temporary file of an overwrite: made afresh, or taken over
// from a job that left it, but never over bytes that may be someone's.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "file_identity.h"
#include "file_job_steps.h"
#include "file_places.h"
#include "operation_failure.h"
#include "output_cleanup.h"
#include "process_identity.h"
#include "signals.h"
#include "temp_file_marks.h"

namespace quolt {
namespace {

// Rounds of claiming the temporary file before giving up: each round lost
// means another job changed the file meanwhile.
constexpr int CLAIM_ROUNDS = 64;
// The temporary file is made marked as a job's output under way
// (temp_file_marks.h), and loses the mark once it holds a complete result: a
// file of that name with bytes and without a mark may be someone's only copy.
constexpr mode_t INCOMPLETE_MODE = S_ISVTX | 0600;

// Opens the temporary file, made afresh when there is none (created tells),
// never through a link; -1 when the round was lost and must be repeated.
int openTempFile(const std::string& path, bool& created) {
    constexpr int FLAGS = O_RDWR | O_NOFOLLOW | O_NONBLOCK;
    int fd = openRetrying(path.c_str(), FLAGS | O_CREAT | O_EXCL, INCOMPLETE_MODE);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = openRetrying(path.c_str(), FLAGS);
        if (fd < 0 && errno == ENOENT) {
            return -1;  // removed meanwhile
        }
    }
    if (fd < 0) {
        // A link of that name: removed, never followed.
        failUnless(errno == ELOOP && unlinkat(AT_FDCWD, path.c_str(), 0) == 0);
    }
    return fd;
}

// Empties the temporary file this run holds and marks it an output under
// way; false when it must be made afresh (the file system left it open to
// other users). Fails: a new file cannot be kept from other users here.
bool makeOutputUnderWay(int fd, const std::string& path, bool created, mode_t sourceOpenBits) {
    failUnless(ftruncate(fd, 0) == 0);
    if (markIncomplete(fd, sourceOpenBits) == IncompleteMark::OpenToOthers) {
        failUnless(unlinkat(AT_FDCWD, path.c_str(), 0) == 0);
        if (created) {
            throw OperationFailure{EACCES};
        }
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    failUnless(flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0);
    return true;
}

// Opens the temporary file and tries to lock it. Returns Claimed when this
// run holds the file now carrying the name, Busy when another job holds
// it, HoldsResult (or HoldsUnmarked) when it holds bytes that no job may
// write over, and nothing when the round was lost and must be repeated.
std::optional<TempFileClaim> tryClaim(OutputUnderWay& output, const std::string& path,
                                      mode_t sourceOpenBits) {
    // Creation, lock and registration for removal as one step: an interrupt
    // in between would leave an empty file behind.
    const InterruptsDeferred deferred;
    bool created = false;
    OwnedDescriptor file{openTempFile(path, created)};
    if (!file.isOpen()) {
        return std::nullopt;
    }
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        failUnless(errno == EWOULDBLOCK);
        return TempFileClaim::Busy;
    }
    const struct stat held = statusOfDescriptor(file.get());
    const std::optional<struct stat> named = entryAt(AT_FDCWD, path);
    if (!named || !sameInode(held, *named)) {
        return std::nullopt;  // replaced or removed by the job that held it
    }
    // Held by this run now. Another name of some file, or no regular file,
    // is not written into but made afresh. Bytes no job may write over (a
    // complete result no job told of, a file of the user's own) stay.
    if (!S_ISREG(held.st_mode) || held.st_nlink != 1) {
        failUnless(unlinkat(AT_FDCWD, path.c_str(), 0) == 0);
        return std::nullopt;
    }
    if (held.st_size > 0 && tempFileMarkOf(file.get(), held) == TempFileMark::None) {
        return fileSystemKeepsMarks(file.get()) ? TempFileClaim::HoldsResult
                                                : TempFileClaim::HoldsUnmarked;
    }
    if (held.st_uid != effectiveUserId()) {
        failUnless(unlinkat(AT_FDCWD, path.c_str(), 0) == 0);
        return std::nullopt;
    }
    if (!makeOutputUnderWay(file.get(), path, created, sourceOpenBits)) {
        return std::nullopt;
    }
    registerOutputForRemoval(OUTPUT_SLOT, AT_FDCWD, path);
    output.active = true;
    output.tempFile = true;
    output.file = std::move(file);
    output.directory.reset();
    output.name = path;
    return TempFileClaim::Claimed;
}

}  // namespace

TempFileClaim FileJob::openTempFileOutput(int fileNumber, const Spelling& name,
                                          mode_t sourceOpenBits) {
    failUnless(!output_->active);
    const std::string path = resolveSpelling(name);
    for (int round = 0; round < CLAIM_ROUNDS; ++round) {
        const std::optional<TempFileClaim> claimed = tryClaim(*output_, path, sourceOpenBits);
        if (!claimed) {
            continue;
        }
        if (*claimed != TempFileClaim::Claimed) {
            return *claimed;
        }
        if (!stepCompleted([&] { enterOutput(*output_, fileNumber); })) {
            discardOutput();
            throw OperationFailure{};
        }
        return TempFileClaim::Claimed;
    }
    throw OperationFailure{};
}

void waitForTempFile(const Spelling& name) {
    const std::string path = resolveSpelling(name);
    const OwnedDescriptor file{openRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK)};
    if (!file.isOpen()) {
        return;  // gone: the next claim creates it
    }
    // A shared lock is granted once the exclusive holder lets go.
    while (flock(file.get(), LOCK_SH) != 0 && errno == EINTR) {
    }
}

}  // namespace quolt
