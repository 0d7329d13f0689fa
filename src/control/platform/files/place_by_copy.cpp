// The two ways a result reaches its target other than by a rename of the
// output itself: a copy made beside a source on another file system, and a
// copy into the target file itself.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "file_job_steps.h"
#include "file_places.h"
#include "operation_failure.h"
#include "output_cleanup.h"
#include "signals.h"

namespace quolt {
namespace {

// True when the file at the target's name, and the file open as into, is
// still the one looked at and, when it is the source, the very file read,
// unchanged; for another file, the source held is unchanged.
bool stillTheFileLookedAt(const HeldSource& source, const Target& target, int into, TargetIs is) {
    const struct stat now = statusOfDescriptor(into);
    if (!S_ISREG(now.st_mode) || !sameInode(now, *target.status)) {
        return false;
    }
    if (is == TargetIs::AnotherFile) {
        return source.unchanged();
    }
    return source.unchanged(entryAt(target.directory, target.entry)) && source.unchanged(now);
}

}  // namespace

Placement copyIntoTarget(FileJob& job, const Target& target, std::string_view interruptedNotice,
                         TargetIs is) {
    OutputUnderWay& output = job.output();
    const OwnedDescriptor into{
        openAtRetrying(target.directory, target.entry.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK)};
    bool unchanged = true;
    if (!into.isOpen() || !stepCompleted([&] {
            failUnless(fsync(output.file.get()) == 0);
            markComplete(output);
            unchanged = stillTheFileLookedAt(job.source(), target, into.get(), is);
        })) {
        return Placement::TargetUnchanged;
    }
    if (!unchanged) {
        job.discardOutput();
        return Placement::SourceChanged;
    }
    {
        // From here on the result must outlive an interruption.
        const InterruptsDeferred deferred;
        unregisterOutput(OUTPUT_SLOT);
        setInterruptNotice(interruptedNotice);
    }
    const off_t length = statusOfDescriptor(output.file.get()).st_size;
    const bool copied = stepCompleted([&] {
        copyContent(output.file.get(), into.get(), length);
        failUnless(fsync(into.get()) == 0);
    });
    if (!copied) {
        setInterruptNotice("");
        job.releaseOutput();  // the result stays where it is
        return Placement::TargetPartlyWritten;
    }
    {
        const InterruptsDeferred deferred;
        (void)unlinkat(directoryOf(output), output.name.c_str(), 0);
        setInterruptNotice("");
    }
    job.releaseOutput();
    return Placement::Done;
}

Placement replaceFromAnotherFileSystem(FileJob& job, const Target& target) {
    const OutputUnderWay& output = job.output();
    std::string name;
    OwnedDescriptor copy;
    if (!stepCompleted([&] { copy = createBeside(target.directory, COPY_SLOT, name); })) {
        return Placement::TargetUnchanged;
    }
    ExactReplace replaced = ExactReplace::TargetChanged;
    const bool completed = stepCompleted([&] {
        const struct stat& source = *target.status;
        copyContent(output.file.get(), copy.get(), source.st_size);
        const struct stat made = statusOfDescriptor(copy.get());
        failUnless(makeLikeTarget(copy.get(), made, target, job.source().descriptor()));
        failUnless(fsync(copy.get()) == 0);
        // Named and renamed as one step: a signal comes after, or before.
        const InterruptsDeferred deferred;
        nameBeside(copy, target.directory, COPY_SLOT, name);
        replaced = replaceExactly(made, target.directory, name, target.directory, target.entry,
                                  COPY_SLOT, expectedAt(job.source(), target));
    });
    if (!completed || replaced == ExactReplace::TargetChanged) {
        removeRegistered(COPY_SLOT, target.directory, name);
    }
    if (!completed) {
        return Placement::TargetUnchanged;
    }
    if (replaced != ExactReplace::TargetChanged) {
        syncDirectory(target.directory);
    }
    job.discardOutput();
    return replaced == ExactReplace::Done ? Placement::Done : Placement::SourceChanged;
}

}  // namespace quolt
