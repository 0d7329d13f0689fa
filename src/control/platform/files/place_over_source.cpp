// The temporary file of an overwrite takes its source's place: by an exact
// replace where it can be the file the source was, else by a copy.
#include <fcntl.h>
#include <unistd.h>

#include "file_attributes.h"
#include "file_job_steps.h"
#include "file_places.h"
#include "operation_failure.h"

namespace quolt {
namespace {

// The permission bits a result keeps (no set-id or sticky bits).
constexpr mode_t PERMISSION_BITS = 0777;

}  // namespace

bool makeLikeTarget(int fd, const struct stat& mine, const Target& target, int held) {
    const struct stat& was = *target.status;
    return takeOwnership(fd, mine, was) && fchmod(fd, was.st_mode & PERMISSION_BITS) == 0 &&
           (held >= 0 ? carryAttributes(held, fd)
                      : carryAttributesOf(target.directory, target.entry, was, fd));
}

FileIdentity expectedAt(const HeldSource& source, const Target& target) {
    const std::optional<struct stat> held = source.status();
    return identityOf(held ? *held : *target.status);
}

Placement settledAfter(FileJob& job, ExactReplace replaced, const Target& target) {
    if (replaced == ExactReplace::TargetChanged) {
        job.discardOutput();
        return Placement::SourceChanged;
    }
    syncDirectory(target.directory);
    job.releaseOutput();
    return replaced == ExactReplace::Done ? Placement::Done : Placement::SourceChanged;
}

Placement placeOverSource(FileJob& job, const Target& target, std::string_view interruptedNotice) {
    OutputUnderWay& output = job.output();
    if (!job.source().unchanged(target.status)) {
        job.discardOutput();
        return Placement::SourceChanged;
    }
    const struct stat result = statusOfDescriptor(output.file.get());
    const bool usable = target.status && S_ISREG(target.status->st_mode) &&
                        (target.status->st_mode & S_IWUSR) != 0 &&
                        result.st_size == target.status->st_size &&
                        !sameInode(result, *target.status);
    if (!usable) {
        return Placement::TargetUnchanged;
    }
    const struct stat& source = *target.status;
    if (source.st_nlink == 1 && result.st_dev != source.st_dev) {
        const Placement placed = replaceFromAnotherFileSystem(job, target);
        if (placed != Placement::TargetUnchanged) {
            return placed;
        }
    }
    ExactReplace replaced = ExactReplace::TargetChanged;
    const bool renamed =
        source.st_nlink == 1 && result.st_dev == source.st_dev && stepCompleted([&] {
            // The mark of an output under way goes with the source's mode:
            // killed before the rename, it is a complete result kept aside.
            failUnless(
                makeLikeTarget(output.file.get(), result, target, job.source().descriptor()));
            failUnless(fsync(output.file.get()) == 0);
            replaced = replaceExactly(result, AT_FDCWD, output.name, target.directory, target.entry,
                                      OUTPUT_SLOT, expectedAt(job.source(), target));
        });
    if (renamed) {
        return settledAfter(job, replaced, target);
    }
    // Hard links, an owner, group or attribute a new file cannot get, or
    // another file system where no copy could take the source's place: into
    // the file.
    return copyIntoTarget(job, target, interruptedNotice, TargetIs::TheSource);
}

}  // namespace quolt
