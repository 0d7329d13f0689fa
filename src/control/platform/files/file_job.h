// One scrambling job's files: the source it reads, held, and the output it
// writes, until that output has taken its place. The job is an object that
// owns them: its end removes an output not put in place and lets the source
// go, whichever way the job ends; once the result has taken its place there
// is nothing left for it to do.
//
// An overwrite writes the temporary file in the working directory. The job
// holds it exclusively (an advisory lock on the open file) from its creation
// until it has replaced the source or been removed. It is made with the
// mark of an output under way, which it loses once it holds a complete
// result (flushed); a file of that name that no live job holds is made
// afresh only when it is empty, still has that mark or holds a result a job
// set aside and told of, else it may be someone's only copy and stays.
// A named destination is written to a new file beside it, unnamed until it
// is complete, that takes its place at the end. Either way a failed or
// interrupted job leaves an existing file exactly as it was and no new file
// behind; one killed leaves at most one file: an incomplete temporary file,
// which the next job makes afresh, or, killed as the result takes a file's
// place (replace_steps.h), the result or that file's old bytes under the
// output's own name. While an output is under way it is registered with the
// signal handlers (output_cleanup.h), which remove it should the run end by
// a signal.
//
// A result takes a source's place only while the name still carries the
// very file that was read, unchanged (job_source.h): looked at once the
// result is on the disk, and again as it takes the name, by an exchange that
// a change made meanwhile undoes (replace_steps.h). A result copied into a
// source with other links is looked at the same way before it is written.
//
// A result takes a file's place keeping the file what it was: its permission
// bits, owner, group and extended attributes (access control lists among
// them). Where a rename cannot do that (other hard links, an owner, group or
// attribute this process cannot give a new file), the complete result is
// copied into the file itself. Whatever replaces an existing file is flushed
// to the disk before it takes the file's place, and the rename after. Names
// are followed through symbolic links; the links stay. Every step works
// relative to directory descriptors, so the depth of a directory does not
// matter.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "job_source.h"
#include "name_resolution.h"

namespace quolt {

// How claiming the temporary file ended (FileJob::openTempFileOutput).
enum class TempFileClaim { Claimed, Busy, HoldsResult, HoldsUnmarked };

// How putting a result in its place ended.
enum class Placement {
    Done,                 // the target's name holds the result; the output is gone
    TargetUnchanged,      // the target is as it was; a temporary file keeps the result
    TargetPartlyWritten,  // a copy into the target broke off; the output keeps the result
    SourceChanged         // the source is no longer the file read; the output is gone
};

enum class ExistingTarget { Replace, Keep };
enum class TargetRole { Destination, Source };

// The output of a job while it is under way (file_job_steps.h).
struct OutputUnderWay;

// Waits until the job holding the temporary file lets it go (at once when
// none does). A signal that ends the program ends the wait.
void waitForTempFile(const Spelling& name);

class FileJob {
  public:
    FileJob();
    // Removes an output that has not taken its place and lets the source go.
    ~FileJob();
    FileJob(const FileJob&) = delete;
    FileJob& operator=(const FileJob&) = delete;

    // The file the job reads, once held.
    HeldSource& source() { return source_; }
    const HeldSource& source() const { return source_; }

    // Claims the temporary file (name, in the working directory) and opens
    // it as fileNumber in output mode, empty, readable by its owner only and
    // marked as an output under way (temp_file_marks.h); it is removed
    // should the run be interrupted. Returns Busy, having opened nothing,
    // while another live job holds it (waitForTempFile, then try again);
    // HoldsResult when it holds bytes that are no incomplete output of a job
    // and no result a job set aside and told of (a complete result, a file of
    // the user's own): those stay; HoldsUnmarked likewise where the file
    // system keeps no mark, so that those bytes may be an incomplete output
    // too. A result set aside and told of is written over. A link, another
    // name of a file or another user's empty, incomplete or set-aside file
    // of that name is never written into: it is removed and the file made
    // afresh. Fails: the system refuses (an entry of that name this user
    // cannot open, a file system that lets other users into a new file
    // further than sourceOpenBits, the group and other bits of the source's
    // mode: where every file is open to all, as on some FUSE mounts, the
    // source is too).
    TempFileClaim openTempFileOutput(int fileNumber, const Spelling& name, mode_t sourceOpenBits);

    // Opens a new file beside the destination as fileNumber in output mode,
    // removed should the run be interrupted; when the destination's
    // directory may not be added to but holds the destination, the new file
    // is made in the working directory instead (and copied into the
    // destination at the end). Fails: neither directory can take the new
    // file (the failure carries why).
    void openOutputBeside(int fileNumber, const Spelling& destination);
    // The same for the entry of an open directory (a file found by a walk of
    // a tree): the result takes that entry's place, in that directory,
    // whatever the target's name given to placeOutput leads to.
    void openOutputBesideEntry(int fileNumber, int directoryFd, const std::string& entry);

    // Puts the output (its file number closed) in the place of target: the
    // source for the temporary file, which must be a regular file of the
    // same length whose owner write bit is set; the destination for a file
    // beside it, created when it does not exist. A replaced file is flushed
    // to the disk (a new destination is not). While the result is being
    // copied into the target, an interruption leaves the output as it is and
    // writes interruptedNotice to standard error. Never fails: a failing
    // step ends in TargetUnchanged, a file beside a destination then being
    // removed.
    //
    // With existing Keep, a destination is only ever created: one that
    // exists when the result is to take its place (made meanwhile by someone
    // else) stays as it is, and so does the whole job: TargetUnchanged.
    //
    // Before anything changes, and again once the result is on the disk, the
    // held source must be as it was read, and when the target is the source
    // (the temporary file's, or a destination of role Source) the target's
    // name must still carry it, up to the moment the result takes the name:
    // otherwise SourceChanged, the output removed and the source as it is
    // now.
    Placement placeOutput(const Spelling& target, std::string_view interruptedNotice,
                          ExistingTarget existing = ExistingTarget::Replace,
                          TargetRole role = TargetRole::Destination);

    // Removes the output (if any) and lets the temporary file and the source
    // go. Never fails.
    void discardOutput();

    // Marks the temporary file, its result written, as a complete result
    // once it is flushed to the disk; nothing for a file beside a
    // destination. Fails: the flush or the mark fails.
    void completeOutput();

    // Lets the temporary file go and leaves it where it is, holding the
    // result, marked complete and set aside: the caller tells the user where
    // the result is, and the next job may write over it. Never fails.
    void setOutputAside();

    // True while an output is open or waits to be put in its place.
    bool outputPending() const;

    // The output under way, for the steps of the placement.
    OutputUnderWay& output() { return *output_; }

    // Forgets the output, which stays where it is, and lets the source go.
    void releaseOutput();

  private:
    HeldSource source_;
    std::unique_ptr<OutputUnderWay> output_;
};

}  // namespace quolt
