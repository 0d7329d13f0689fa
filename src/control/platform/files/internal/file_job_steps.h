// The steps a job's output goes through, shared by the sources that take it
// from its claim to its place (file_job.h): the output's own record, the
// target it is put in place of, and the ways it gets there.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "descriptor_io.h"
#include "file_identity.h"
#include "file_job.h"
#include "replace_steps.h"

namespace quolt {

// Cleanup slots: the output itself, and a copy made beside a target on
// another file system.
constexpr int OUTPUT_SLOT = 0;
constexpr int COPY_SLOT = 1;

struct OutputUnderWay {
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

// The directory the output's entry is in (the working directory for the
// temporary file).
int directoryOf(const OutputUnderWay& output);

// Hands the output to the file table as fileNumber; the job keeps its own
// descriptor (and so the lock) until the output is done with.
void enterOutput(const OutputUnderWay& output, int fileNumber);

// Marks the temporary file (or a named file beside) as holding a complete
// result, once its bytes are on the disk.
void markComplete(const OutputUnderWay& output);

// What a placement needs to know about its target.
struct Target {
    OwnedDescriptor opened;             // its directory, when opened for the placement
    int directory = -1;                 // the directory holding the target's entry
    std::string entry;                  // the entry's name
    std::optional<struct stat> status;  // the file there; none for a new destination
};

// Gives the new file fd the target's owner, group, permission bits and
// extended attributes (its access control list among them, set last, as
// it decides the group bits); false when it cannot have them all. held:
// the target file itself, open, when it is the held source and was found at
// the target's name (its attributes are read there); else -1, and the
// target is opened by its name.
bool makeLikeTarget(int fd, const struct stat& mine, const Target& target, int held);

// The identity the source had when it was read, or else the target's as it
// was looked at.
FileIdentity expectedAt(const HeldSource& source, const Target& target);

// Where an exact replace of the source leaves the job: the output removed
// when the source changed and is at its name again; else the rename made
// durable (a changed file that could not be put back stays under the
// output's old name).
Placement settledAfter(FileJob& job, ExactReplace replaced, const Target& target);

// What the target of a placement is to the job.
enum class TargetIs { TheSource, AnotherFile };

// Copies the complete result into the target file itself, so that every
// name of it shows the result and it stays what it was. The target is
// looked at once the result is on the disk, just before it is written.
Placement copyIntoTarget(FileJob& job, const Target& target, std::string_view interruptedNotice,
                         TargetIs is);

// The temporary file lies on another file system than the source: a copy
// beside the source takes its place by an exact replace. TargetUnchanged,
// with nothing changed, when the copy cannot be the file the source was.
Placement replaceFromAnotherFileSystem(FileJob& job, const Target& target);

// The temporary file takes the source's place.
Placement placeOverSource(FileJob& job, const Target& target, std::string_view interruptedNotice);

// A file beside a destination takes the destination's place.
Placement placeOverDestination(FileJob& job, const Target& target,
                               std::string_view interruptedNotice, ExistingTarget ifExisting,
                               TargetRole role);

}  // namespace quolt
