// A file written beside a destination takes the destination's place: as a
// new file, by a rename over the file there, or by a copy into it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "file_job_steps.h"
#include "file_places.h"
#include "operation_failure.h"
#include "signals.h"

namespace quolt {
namespace {

mode_t creationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The result takes the name of a destination where nothing stood when it
// was looked at; with existing Keep, never replacing what may have come
// since. The source held is looked at just before.
Placement placeAsNewFile(FileJob& job, const Target& target, ExistingTarget ifExisting) {
    OutputUnderWay& output = job.output();
    const int from = output.directory.get();
    std::optional<Placement> placed;
    const bool completed = stepCompleted([&] {
        // A file made with the mode a new one gets there keeps it.
        failUnless(output.madeAsNew || fchmod(output.file.get(), creationMode()) == 0);
        const InterruptsDeferred deferred;
        if (!job.source().unchanged()) {
            placed = Placement::SourceChanged;
        } else if (nameWithoutReplacing(output.file, from, output.name, target.directory,
                                        target.entry, OUTPUT_SLOT)) {
            placed = Placement::Done;
        } else if (ifExisting == ExistingTarget::Replace) {
            // Made meanwhile, and the job may replace it.
            nameBeside(output.file, from, OUTPUT_SLOT, output.name);
            renameVerified(statusOfDescriptor(output.file.get()), from, output.name,
                           target.directory, target.entry, OUTPUT_SLOT);
            placed = Placement::Done;
        }
    });
    if (!completed || placed != Placement::Done) {
        job.discardOutput();
        return completed && placed ? *placed : Placement::TargetUnchanged;
    }
    job.releaseOutput();
    return Placement::Done;
}

// The result takes the place of the existing file at the destination by a
// rename, once it is on the disk: an exact replace where that file is the
// source, else a rename just after a look at the source held.
Placement renameOverDestination(FileJob& job, const Target& target, TargetRole role) {
    OutputUnderWay& output = job.output();
    const int from = output.directory.get();
    const struct stat result = statusOfDescriptor(output.file.get());
    ExactReplace replaced = ExactReplace::Done;
    const bool renamed = stepCompleted([&] {
        failUnless(makeLikeTarget(output.file.get(), result, target,
                                  role == TargetRole::Source ? job.source().descriptor() : -1));
        failUnless(fsync(output.file.get()) == 0);
        // Named and renamed as one step, as far as signals go.
        const InterruptsDeferred deferred;
        if (role == TargetRole::Destination && !job.source().unchanged()) {
            replaced = ExactReplace::TargetChanged;
            return;
        }
        nameBeside(output.file, from, OUTPUT_SLOT, output.name);
        if (role == TargetRole::Source) {
            replaced = replaceExactly(result, from, output.name, target.directory, target.entry,
                                      OUTPUT_SLOT, expectedAt(job.source(), target));
        } else {
            renameVerified(result, from, output.name, target.directory, target.entry, OUTPUT_SLOT);
        }
    });
    if (!renamed) {
        return Placement::TargetUnchanged;
    }
    return settledAfter(job, replaced, target);
}

}  // namespace

Placement placeOverDestination(FileJob& job, const Target& target,
                               std::string_view interruptedNotice, ExistingTarget ifExisting,
                               TargetRole role) {
    OutputUnderWay& output = job.output();
    if (!(role == TargetRole::Source ? job.source().unchanged(target.status)
                                     : job.source().unchanged())) {
        job.discardOutput();
        return Placement::SourceChanged;
    }
    if (target.status && ifExisting == ExistingTarget::Keep) {
        job.discardOutput();
        return Placement::TargetUnchanged;
    }
    if (!target.status) {
        return placeAsNewFile(job, target, ifExisting);
    }
    if (!S_ISREG(target.status->st_mode)) {
        job.discardOutput();
        return Placement::TargetUnchanged;
    }
    if (target.status->st_nlink == 1) {
        const Placement placed = renameOverDestination(job, target, role);
        if (placed != Placement::TargetUnchanged) {
            return placed;
        }
    }
    // Named first: an interrupted copy leaves the complete result there.
    const TargetIs is = role == TargetRole::Source ? TargetIs::TheSource : TargetIs::AnotherFile;
    const Placement placed = stepCompleted([&] {
        nameBeside(output.file, output.directory.get(), OUTPUT_SLOT, output.name);
    })
                                 ? copyIntoTarget(job, target, interruptedNotice, is)
                                 : Placement::TargetUnchanged;
    if (placed == Placement::TargetUnchanged) {
        job.discardOutput();
    }
    return placed;
}

}  // namespace quolt
