#include "job_output.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <optional>
#include <string>

#include "beside_files.h"
#include "descriptor_io.h"
#include "file_attributes.h"
#include "file_identity.h"
#include "file_places.h"
#include "files.h"
#include "job_source.h"
#include "operation_failure.h"
#include "output_cleanup.h"
#include "process_identity.h"
#include "replace_steps.h"
#include "signals.h"
#include "temp_file_marks.h"

namespace quolt {
namespace {

// The permission bits a result keeps (no set-id or sticky bits).
constexpr mode_t PERMISSION_BITS = 0777;
// Cleanup slots: the output itself, and a copy made beside a target on
// another file system.
constexpr int OUTPUT_SLOT = 0;
constexpr int COPY_SLOT = 1;
// Rounds of claiming the temporary file before giving up: each round lost
// means another job changed the file meanwhile.
constexpr int CLAIM_ROUNDS = 64;
// The temporary file is made marked as a job's output under way
// (temp_file_marks.h), and loses the mark once it holds a complete result: a
// file of that name with bytes and without a mark may be someone's only copy.
constexpr mode_t INCOMPLETE_MODE = S_ISVTX | 0600;

// The output of the job under way.
struct JobOutput {
    bool active = false;        // an output is open or waits for its place
    bool tempFile = false;      // the temporary file (held locked), else a file beside
    OwnedDescriptor file;       // the output, read and write; its lock while it lives
    OwnedDescriptor directory;  // the directory of a file beside (the temp file: none)
    std::string name;           // the output's entry in its directory
    // The path of the destination a file beside lies next to, when its
    // directory is the one the path's directory part named, no link on the
    // way: the placement finds it there again.
    std::string besidePath;
    // The file beside a destination that did not exist was made with the
    // mode it keeps, as the directory gives a new file (its default access
    // control list too).
    bool madeAsNew = false;
    // The destination as an entry of a directory held open, when the caller
    // gave it so (a file found by a walk of a tree): the placement puts the
    // result there, whatever the path leads to by then.
    OwnedDescriptor targetDirectory;
    std::string targetEntry;
};

JobOutput output;

int directoryOf(const JobOutput& job) {
    return job.directory.isOpen() ? job.directory.get() : AT_FDCWD;
}

// Hands the output to the file table as fileNumber; the job keeps its own
// descriptor (and so the lock) until the output is done with.
void enterOutput(int fileNumber) {
    const int copy = ownCopyOf(output.file.get());
    failUnless(copy >= 0);
    adoptOutputDescriptor(fileNumber, copy);
}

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
std::optional<TempFileClaim> tryClaim(const std::string& path, mode_t sourceOpenBits) {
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

void releaseOutput() {
    unregisterOutput(OUTPUT_SLOT);
    output = JobOutput{};
    releaseJobSource();
}

// Marks the temporary file (or a named file beside) as holding a complete
// result, once its bytes are on the disk.
void markComplete() {
    if (output.tempFile) {
        failUnless(fsync(output.file.get()) == 0);
        markCompleteResult(output.file.get());
    } else if (!output.name.empty()) {
        unmarkBesideFile(output.file.get());  // a named file beside: no sweep's now
    }
}

// What a placement needs to know about its target.
struct Target {
    OwnedDescriptor opened;             // its directory, when opened for the placement
    int directory = -1;                 // the directory holding the target's entry
    std::string entry;                  // the entry's name
    std::optional<struct stat> status;  // the file there; none for a new destination
};

// The directory of a file beside, as the target's, when the target's path
// names an entry in it still: the directory part of the path leads to the
// same directory, and the entry is no link (a link is followed afresh).
std::optional<Target> targetBesideOutput(const std::string& path) {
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

Target findTarget(const Spelling& name) {
    if (output.targetDirectory.isOpen()) {
        Target target;
        target.directory = output.targetDirectory.get();
        target.entry = output.targetEntry;
        target.status = entryAt(target.directory, target.entry);
        return target;
    }
    const std::string path = resolveSpelling(name);
    if (std::optional<Target> beside = targetBesideOutput(path)) {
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

// Gives the new file fd the target's owner, group, permission bits and
// extended attributes (its access control list among them, set last, as
// it decides the group bits); false when it cannot have them all. held:
// the target file itself, open, when it is the held source and was found at
// the target's name (its attributes are read there); else -1, and the
// target is opened by its name.
bool makeLikeTarget(int fd, const struct stat& mine, const Target& target, int held) {
    const struct stat& was = *target.status;
    return takeOwnership(fd, mine, was) && fchmod(fd, was.st_mode & PERMISSION_BITS) == 0 &&
           (held >= 0 ? carryAttributes(held, fd)
                      : carryAttributesOf(target.directory, target.entry, was, fd));
}

// What the target of a placement is to the job.
enum class TargetIs { TheSource, AnotherFile };

// True when the file at the target's name, and the file open as into, is
// still the one looked at and, when it is the source, the very file read,
// unchanged; for another file, the source held is unchanged.
bool stillTheFileLookedAt(const Target& target, int into, TargetIs is) {
    const struct stat now = statusOfDescriptor(into);
    if (!S_ISREG(now.st_mode) || !sameInode(now, *target.status)) {
        return false;
    }
    if (is == TargetIs::AnotherFile) {
        return jobSourceUnchanged();
    }
    return jobSourceUnchanged(entryAt(target.directory, target.entry)) && jobSourceUnchanged(now);
}

// Copies the complete result into the target file itself, so that every
// name of it shows the result and it stays what it was. The target is
// looked at once the result is on the disk, just before it is written.
Placement copyIntoTarget(const Target& target, std::string_view interruptedNotice, TargetIs is) {
    const OwnedDescriptor into{
        openAtRetrying(target.directory, target.entry.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK)};
    bool unchanged = true;
    if (!into.isOpen() || !stepCompleted([&] {
            failUnless(fsync(output.file.get()) == 0);
            markComplete();
            unchanged = stillTheFileLookedAt(target, into.get(), is);
        })) {
        return Placement::TargetUnchanged;
    }
    if (!unchanged) {
        discardJobOutput();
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
        output = JobOutput{};  // the result stays where it is
        releaseJobSource();
        return Placement::TargetPartlyWritten;
    }
    {
        const InterruptsDeferred deferred;
        (void)unlinkat(directoryOf(output), output.name.c_str(), 0);
        setInterruptNotice("");
    }
    releaseOutput();
    return Placement::Done;
}

// The identity the source had when it was read, or else the target's as it
// was looked at.
FileIdentity expectedAt(const Target& target) {
    const std::optional<struct stat> source = heldSourceStatus();
    return identityOf(source ? *source : *target.status);
}

// Where an exact replace of the source leaves the job: the output removed
// when the source changed and is at its name again; else the rename made
// durable (a changed file that could not be put back stays under the
// output's old name).
Placement settledAfter(ExactReplace replaced, const Target& target) {
    if (replaced == ExactReplace::TargetChanged) {
        discardJobOutput();
        return Placement::SourceChanged;
    }
    syncDirectory(target.directory);
    releaseOutput();
    return replaced == ExactReplace::Done ? Placement::Done : Placement::SourceChanged;
}

// The temporary file lies on another file system than the source: a copy
// beside the source takes its place by an exact replace. TargetUnchanged,
// with nothing changed, when the copy cannot be the file the source was.
Placement replaceFromAnotherFileSystem(const Target& target) {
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
        failUnless(makeLikeTarget(copy.get(), made, target, heldSourceDescriptor()));
        failUnless(fsync(copy.get()) == 0);
        // Named and renamed as one step: a signal comes after, or before.
        const InterruptsDeferred deferred;
        nameBeside(copy, target.directory, COPY_SLOT, name);
        replaced = replaceExactly(made, target.directory, name, target.directory, target.entry,
                                  COPY_SLOT, expectedAt(target));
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
    discardJobOutput();
    return replaced == ExactReplace::Done ? Placement::Done : Placement::SourceChanged;
}

Placement placeOverSource(const Target& target, std::string_view interruptedNotice) {
    if (!jobSourceUnchanged(target.status)) {
        discardJobOutput();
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
        const Placement placed = replaceFromAnotherFileSystem(target);
        if (placed != Placement::TargetUnchanged) {
            return placed;
        }
    }
    ExactReplace replaced = ExactReplace::TargetChanged;
    const bool renamed =
        source.st_nlink == 1 && result.st_dev == source.st_dev && stepCompleted([&] {
            // The mark of an output under way goes with the source's mode:
            // killed before the rename, it is a complete result kept aside.
            failUnless(makeLikeTarget(output.file.get(), result, target, heldSourceDescriptor()));
            failUnless(fsync(output.file.get()) == 0);
            replaced = replaceExactly(result, AT_FDCWD, output.name, target.directory, target.entry,
                                      OUTPUT_SLOT, expectedAt(target));
        });
    if (renamed) {
        return settledAfter(replaced, target);
    }
    // Hard links, an owner, group or attribute a new file cannot get, or
    // another file system where no copy could take the source's place: into
    // the file.
    return copyIntoTarget(target, interruptedNotice, TargetIs::TheSource);
}

mode_t creationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The result takes the name of a destination where nothing stood when it
// was looked at; with existing Keep, never replacing what may have come
// since. The source held is looked at just before.
Placement placeAsNewFile(const Target& target, ExistingTarget ifExisting) {
    const int from = output.directory.get();
    std::optional<Placement> placed;
    const bool completed = stepCompleted([&] {
        // A file made with the mode a new one gets there keeps it.
        failUnless(output.madeAsNew || fchmod(output.file.get(), creationMode()) == 0);
        const InterruptsDeferred deferred;
        if (!jobSourceUnchanged()) {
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
        discardJobOutput();
        return completed && placed ? *placed : Placement::TargetUnchanged;
    }
    releaseOutput();
    return Placement::Done;
}

// The result takes the place of the existing file at the destination by a
// rename, once it is on the disk: an exact replace where that file is the
// source, else a rename just after a look at the source held.
Placement renameOverDestination(const Target& target, TargetRole role) {
    const int from = output.directory.get();
    const struct stat result = statusOfDescriptor(output.file.get());
    ExactReplace replaced = ExactReplace::Done;
    const bool renamed = stepCompleted([&] {
        failUnless(makeLikeTarget(output.file.get(), result, target,
                                  role == TargetRole::Source ? heldSourceDescriptor() : -1));
        failUnless(fsync(output.file.get()) == 0);
        // Named and renamed as one step, as far as signals go.
        const InterruptsDeferred deferred;
        if (role == TargetRole::Destination && !jobSourceUnchanged()) {
            replaced = ExactReplace::TargetChanged;
            return;
        }
        nameBeside(output.file, from, OUTPUT_SLOT, output.name);
        if (role == TargetRole::Source) {
            replaced = replaceExactly(result, from, output.name, target.directory, target.entry,
                                      OUTPUT_SLOT, expectedAt(target));
        } else {
            renameVerified(result, from, output.name, target.directory, target.entry, OUTPUT_SLOT);
        }
    });
    if (!renamed) {
        return Placement::TargetUnchanged;
    }
    return settledAfter(replaced, target);
}

Placement placeOverDestination(const Target& target, std::string_view interruptedNotice,
                               ExistingTarget ifExisting, TargetRole role) {
    if (!(role == TargetRole::Source ? jobSourceUnchanged(target.status) : jobSourceUnchanged())) {
        discardJobOutput();
        return Placement::SourceChanged;
    }
    if (target.status && ifExisting == ExistingTarget::Keep) {
        discardJobOutput();
        return Placement::TargetUnchanged;
    }
    if (!target.status) {
        return placeAsNewFile(target, ifExisting);
    }
    if (!S_ISREG(target.status->st_mode)) {
        discardJobOutput();
        return Placement::TargetUnchanged;
    }
    if (target.status->st_nlink == 1) {
        const Placement placed = renameOverDestination(target, role);
        if (placed != Placement::TargetUnchanged) {
            return placed;
        }
    }
    // Named first: an interrupted copy leaves the complete result there.
    const TargetIs is = role == TargetRole::Source ? TargetIs::TheSource : TargetIs::AnotherFile;
    const Placement placed = stepCompleted([&] {
        nameBeside(output.file, output.directory.get(), OUTPUT_SLOT, output.name);
    })
                                 ? copyIntoTarget(target, interruptedNotice, is)
                                 : Placement::TargetUnchanged;
    if (placed == Placement::TargetUnchanged) {
        discardJobOutput();
    }
    return placed;
}

}  // namespace

TempFileClaim openTempFileOutput(int fileNumber, const Spelling& name, mode_t sourceOpenBits) {
    failUnless(!output.active);
    const std::string path = resolveSpelling(name);
    for (int round = 0; round < CLAIM_ROUNDS; ++round) {
        const std::optional<TempFileClaim> claimed = tryClaim(path, sourceOpenBits);
        if (!claimed) {
            continue;
        }
        if (*claimed != TempFileClaim::Claimed) {
            return *claimed;
        }
        if (!stepCompleted([&] { enterOutput(fileNumber); })) {
            discardJobOutput();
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

namespace {

// openOutputBeside, for the entry of a directory already open: the new file
// goes beside it (or into the working directory, when that directory may
// not be added to but holds the entry as a regular file). besidePath: the
// destination's path, when it names the entry in directory.
void openBesideEntry(int fileNumber, OwnedDescriptor directory, const std::string& entry,
                     std::string besidePath) {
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
    if (!stepCompleted([&] { enterOutput(fileNumber); })) {
        discardJobOutput();
        throw OperationFailure{};
    }
}

}  // namespace

void openOutputBeside(int fileNumber, const Spelling& destination) {
    failUnless(!output.active);
    const std::string path = resolveSpelling(destination);
    Place place = finalPlace(path);
    // The placement finds the destination in this directory again when no
    // link led elsewhere.
    const Place named = splitPlace(path);
    std::string besidePath =
        place.entry == named.entry && place.directory == named.directory ? path : "";
    openBesideEntry(fileNumber, std::move(place.opened), place.entry, std::move(besidePath));
}

void openOutputBesideEntry(int fileNumber, int directoryFd, const std::string& entry) {
    failUnless(!output.active);
    OwnedDescriptor directory{ownCopyOf(directoryFd)};
    OwnedDescriptor target{ownCopyOf(directoryFd)};
    failUnless(directory.isOpen() && target.isOpen());
    openBesideEntry(fileNumber, std::move(directory), entry, "");
    output.targetDirectory = std::move(target);
    output.targetEntry = entry;
}

Placement placeJobOutput(const Spelling& target, std::string_view interruptedNotice,
                         ExistingTarget existing, TargetRole role) {
    if (!output.active) {
        return Placement::TargetUnchanged;
    }
    std::optional<Target> found;
    if (!stepCompleted([&] { found.emplace(findTarget(target)); })) {
        if (!output.tempFile) {
            discardJobOutput();
        }
        return Placement::TargetUnchanged;
    }
    return output.tempFile ? placeOverSource(*found, interruptedNotice)
                           : placeOverDestination(*found, interruptedNotice, existing, role);
}

void discardJobOutput() {
    if (output.active) {
        removeRegistered(OUTPUT_SLOT, directoryOf(output), output.name);
    }
    releaseOutput();
}

void completeJobOutput() {
    if (output.active) {
        markComplete();
    }
}

void setJobOutputAside() {
    if (output.active && stepCompleted([] { markComplete(); }) && output.tempFile) {
        markLeftForNextJob(output.file.get());
    }
    releaseOutput();
}

bool jobOutputPending() { return output.active; }

FileKind fileKindOf(const Spelling& name) {
    std::string path;
    struct stat info {};
    if (!stepCompleted([&] { path = resolveSpelling(name); }) || stat(path.c_str(), &info) != 0) {
        return FileKind::Missing;
    }
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
}

mode_t openBitsOf(const Spelling& name) {
    std::string path;
    struct stat info {};
    if (!stepCompleted([&] { path = resolveSpelling(name); }) || stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 077;
}

bool mayWriteInPlace(const Spelling& name) {
    std::string path;
    return stepCompleted([&] { path = resolveSpelling(name); }) &&
           mayWriteInPlaceAt(AT_FDCWD, path, 0);
}

bool mayWriteInPlaceAt(int directoryFd, const std::string& entry, int lookFlags) {
    if (faccessat(directoryFd, entry.c_str(), W_OK, AT_EACCESS | lookFlags) != 0) {
        return false;
    }
    // The file's own attributes where its file system reports them, without
    // opening it; else its flags, through an open descriptor.
    struct statx attributes {};
    constexpr auto LOCKED_ATTRIBUTES = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if (statx(directoryFd, entry.c_str(), AT_STATX_SYNC_AS_STAT | lookFlags, STATX_MODE,
              &attributes) == 0 &&
        (attributes.stx_attributes_mask & LOCKED_ATTRIBUTES) == LOCKED_ATTRIBUTES) {
        return (attributes.stx_attributes & LOCKED_ATTRIBUTES) == 0;
    }
    const int noFollow = (lookFlags & AT_SYMLINK_NOFOLLOW) != 0 ? O_NOFOLLOW : 0;
    const OwnedDescriptor file{
        openAtRetrying(directoryFd, entry.c_str(), O_RDONLY | O_NONBLOCK | noFollow)};
    int flags = 0;
    // A file system without these flags has no such files.
    if (!file.isOpen() || ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) {
        return true;
    }
    return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0;
}

}  // namespace quolt
