// The file a job reads, held while the job works on it: jobs on one file
// take turns, and a result takes the file's place only while the file is
// still the very one that was read.
//
// The hold is an advisory lock (flock) on the open file, exclusive for a job
// whose result takes the file's place and shared for one that only reads
// it, kept by a descriptor of its own, so that it outlives the file number the job reads
// through until the result is in its place. A job never waits for a lock
// while it holds another: locks are taken in one order (the temporary file,
// then the source), and a job that finds its source busy lets go of
// everything before it waits, then starts afresh.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "descriptor_io.h"
#include "name_resolution.h"

namespace quolt {

// How holding a source ended.
enum class SourceHold {
    Held,  // this job holds it now, as the file the name carries
    Busy,  // another job holds it: waitForJobSource, then open it afresh
    Moved  // the name carries another file now (the job before replaced it): open it afresh
};

// What a job does with its source: read it only (other readers may read it
// meanwhile), or replace it by its result (alone).
enum class SourceUse { Read, Replace };

// The source of one job: held from its lock until the job lets it go, and
// what it was when it was read. Letting it go (or its end) drops the lock.
class HeldSource {
  public:
    HeldSource() = default;
    HeldSource(const HeldSource&) = delete;
    HeldSource& operator=(const HeldSource&) = delete;

    // Holds the file open as descriptor, reached by the system path (links
    // followed), for use, without waiting, and remembers what it is: its
    // identity (file_identity.h). Fails: the system refuses the lock; the
    // name has carried another file than the one opened many times in a row.
    SourceHold hold(int descriptor, const std::string& path, SourceUse use);
    SourceHold hold(int descriptor, const Spelling& name, SourceUse use);
    // The same for the entry of an open directory, never through a link.
    SourceHold holdAt(int descriptor, int directoryFd, const std::string& entry, SourceUse use);

    // After Busy: waits until the job holding the file lets it go. A signal
    // that ends the program ends the wait. Never fails.
    void waitForHolder();

    // True when no source is held, or the one held is as it was when it was
    // read (its identity unchanged) and, when named is given, named is that
    // file too, unchanged.
    bool unchanged() const;
    bool unchanged(const std::optional<struct stat>& named) const;

    // What the held source was when its lock was taken and its name carried
    // it; none when no source is held.
    std::optional<struct stat> status() const;

    // The held source open for reading, its lock's own descriptor; -1 when
    // none is held. Valid until the source is let go.
    int descriptor() const;

    // Lets the source go (a file waited for stays awaited). Never fails.
    void release();

  private:
    SourceHold holdAs(int descriptor, SourceUse use,
                      const std::function<std::optional<struct stat>()>& lookAtName);

    OwnedDescriptor lock_;     // holds the lock while the job lives
    struct stat identity_ {};  // the file as it was when the lock was taken
    OwnedDescriptor awaited_;  // the file another job holds, while this one waits
    int awaitedLock_ = 0;      // the lock this job waits to get on it
    int movedRounds_ = 0;      // Moved answers in a row
};

}  // namespace quolt
