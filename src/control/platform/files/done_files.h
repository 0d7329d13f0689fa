// The files a run of the Linux command line has done, so that a file named
// again (a link to it, a hard link of it, its name again) is done once.
//
// A file counts as done only by an identity that is still its own: the run
// holds each done file open as a place (O_PATH) to its end, so that its
// inode number cannot be freed and given to a new file meanwhile. A file
// replaced by its result is known by the result, which took its name; the
// file that was replaced is let go. Where holding another would take too
// many of the run's descriptors, a done file is held by its name instead:
// a file met later is the same only when that name leads to it still,
// while it is held open itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "descriptor_io.h"
#include "file_identity.h"
#include "path_files.h"

namespace quolt {

// A file about to be done, held open as a place while it is compared.
struct FileAtHand {
    OwnedDescriptor pin;
    FileId id;
    bool fifo = false;  // a FIFO (or, as /dev/fd/N, a pipe)
};

// The file a path leads to (links followed); none when nothing is there.
// Never fails.
std::optional<FileAtHand> fileAtHand(const std::string& path);
// The file an entry of an open directory is (a link itself); none when
// nothing is there. Never fails.
std::optional<FileAtHand> fileAtHandAt(int directoryFd, const std::string& entry);

class DoneFiles {
  public:
    // The name under which the file was done in this run; none when it was
    // not.
    std::optional<std::string> doneAs(const FileAtHand& file) const;

    // Records a file done under name: before, the file as it was at hand,
    // and after, what the name carries now (the result that took its
    // place, or the file itself).
    void add(FileAtHand before, std::optional<FileAtHand> after, const std::string& name);

  private:
    struct Done {
        OwnedDescriptor pin;  // closed where the descriptors ran short
        FileId id;
        std::string name;
    };
    std::vector<Done> done_;
    std::size_t pinned_ = 0;
};

}  // namespace quolt
