// A job's files and the steps its output takes to its place.
#include "file_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "beside_files.h"
#include "file_job_steps.h"
#include "file_places.h"
#include "files.h"
#include "operation_failure.h"
#include "output_cleanup.h"
#include "temp_file_marks.h"

namespace quolt {

int directoryOf(const OutputUnderWay& output) {
    return output.directory.isOpen() ? output.directory.get() : AT_FDCWD;
}

void enterOutput(const OutputUnderWay& output, int fileNumber) {
    const int copy = ownCopyOf(output.file.get());
    failUnless(copy >= 0);
    adoptOutputDescriptor(fileNumber, copy);
}

void markComplete(const OutputUnderWay& output) {
    if (output.tempFile) {
        failUnless(fsync(output.file.get()) == 0);
        markCompleteResult(output.file.get());
    } else if (!output.name.empty()) {
        unmarkBesideFile(output.file.get());  // a named file beside: no sweep's now
    }
}

namespace {

// The directory of a file beside, as the target's, when the target's path
// names an entry in it still: the directory part of the path leads to the
// same directory, and the entry is no link (a link is followed afresh).
std::optional<Target> targetBesideOutput(const OutputUnderWay& output, const std::string& path) {
    if (output.tempFile || output.besidePath != path) {
        return std::nullopt;
    }
    const Place split = splitPlace(path);
    struct stat held {};
    struct stat named {};
    if (fstat(output.directory.get(), &held) != 0 || stat(split.directory.c_str(), &named) != 0 ||
        !sameInode(held, named)) {
        return std::nullopt;
    }
    Target target;
    target.directory = output.directory.get();
    target.entry = split.entry;
    target.status = entryAt(target.directory, target.entry);
    if (target.status && S_ISLNK(target.status->st_mode)) {
        return std::nullopt;
    }
    return target;
}

Target findTarget(const OutputUnderWay& output, const Spelling& name) {
    if (output.targetDirectory.isOpen()) {
        Target target;
        target.directory = output.targetDirectory.get();
        target.entry = output.targetEntry;
        target.status = entryAt(target.directory, target.entry);
        return target;
    }
    const std::string path = resolveSpelling(name);
    if (std::optional<Target> beside = targetBesideOutput(output, path)) {
        return std::move(*beside);
    }
    Place place = finalPlace(path);
    Target target;
    target.opened = std::move(place.opened);
    target.directory = target.opened.get();
    target.entry = place.entry;
    target.status = place.status;
    return target;
}

// openOutputBeside, for the entry of a directory already open: the new file
// goes beside it (or into the working directory, when that directory may
// not be added to but holds the entry as a regular file). besidePath: the
// destination's path, when it names the entry in directory.
void openBesideEntry(FileJob& job, int fileNumber, OwnedDescriptor directory,
                     const std::string& entry, std::string besidePath) {
    OutputUnderWay& output = job.output();
    std::string name;
    OwnedDescriptor file;
    // A new destination is made with the mode a new file gets there.
    const bool asNew = !entryAt(directory.get(), entry).has_value();
    const mode_t mode = asNew ? 0666 : 0600;
    if (const std::optional<OperationFailure> refused =
            failureOf([&] { file = createBeside(directory.get(), OUTPUT_SLOT, name, mode); })) {
        // A directory this user may not add to, holding a file the user may
        // write: the result waits in the working directory and is copied
        // into that file once complete. Else the refusal, and its reason,
        // stay the ones told.
        const std::optional<struct stat> existing = entryAt(directory.get(), entry);
        if (!existing || !S_ISREG(existing->st_mode)) {
            throw *refused;
        }
        directory = OwnedDescriptor{openRetrying(".", O_PATH | O_DIRECTORY)};
        failUnless(directory.isOpen());
        besidePath.clear();
        file = createBeside(directory.get(), OUTPUT_SLOT, name);
    }
    output.active = true;
    output.tempFile = false;
    output.file = std::move(file);
    output.directory = std::move(directory);
    output.name = name;
    output.besidePath = besidePath;
    output.madeAsNew = asNew;
    if (!stepCompleted([&] { enterOutput(output, fileNumber); })) {
        job.discardOutput();
        throw OperationFailure{};
    }
}

}  // namespace

FileJob::FileJob() : output_(std::make_unique<OutputUnderWay>()) {}

FileJob::~FileJob() { discardOutput(); }

void FileJob::openOutputBeside(int fileNumber, const Spelling& destination) {
    failUnless(!output_->active);
    const std::string path = resolveSpelling(destination);
    Place place = finalPlace(path);
    // The placement finds the destination in this directory again when no
    // link led elsewhere.
    const Place named = splitPlace(path);
    std::string besidePath =
        place.entry == named.entry && place.directory == named.directory ? path : "";
    openBesideEntry(*this, fileNumber, std::move(place.opened), place.entry, std::move(besidePath));
}

void FileJob::openOutputBesideEntry(int fileNumber, int directoryFd, const std::string& entry) {
    failUnless(!output_->active);
    OwnedDescriptor directory{ownCopyOf(directoryFd)};
    OwnedDescriptor target{ownCopyOf(directoryFd)};
    failUnless(directory.isOpen() && target.isOpen());
    openBesideEntry(*this, fileNumber, std::move(directory), entry, "");
    output_->targetDirectory = std::move(target);
    output_->targetEntry = entry;
}

Placement FileJob::placeOutput(const Spelling& target, std::string_view interruptedNotice,
                               ExistingTarget existing, TargetRole role) {
    if (!output_->active) {
        return Placement::TargetUnchanged;
    }
    std::optional<Target> found;
    if (!stepCompleted([&] { found.emplace(findTarget(*output_, target)); })) {
        if (!output_->tempFile) {
            discardOutput();
        }
        return Placement::TargetUnchanged;
    }
    return output_->tempFile
               ? placeOverSource(*this, *found, interruptedNotice)
               : placeOverDestination(*this, *found, interruptedNotice, existing, role);
}

void FileJob::releaseOutput() {
    if (output_->active) {
        unregisterOutput(OUTPUT_SLOT);
    }
    *output_ = OutputUnderWay{};
    source_.release();
}

void FileJob::discardOutput() {
    if (output_->active) {
        removeRegistered(OUTPUT_SLOT, directoryOf(*output_), output_->name);
    }
    releaseOutput();
}

void FileJob::completeOutput() {
    if (output_->active) {
        markComplete(*output_);
    }
}

void FileJob::setOutputAside() {
    if (output_->active && stepCompleted([&] { markComplete(*output_); }) && output_->tempFile) {
        markLeftForNextJob(output_->file.get());
    }
    releaseOutput();
}

bool FileJob::outputPending() const { return output_->active; }

}  // namespace quolt
