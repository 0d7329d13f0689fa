// The marks the temporary file of an overwrite carries, which tell the next
// job what a file of that name holds.
//
// An output under way is marked incomplete: the sticky bit where the file
// system keeps it, else an extended attribute. A complete result that a job
// set aside and told the user about is marked left, by an attribute that
// holds the file's inode, length and modification time, so that the mark
// stands for that very file and no later version of it. A file without a
// mark is a complete result no job told of, or a file of the user's own.
#pragma once

#include <sys/stat.h>

namespace quolt {

enum class TempFileMark {
    None,        // a complete result no job told of, or a file of the user's own
    Incomplete,  // an output under way, or one whose job ended before it was complete
    Left         // a complete result a job set aside and told of, unchanged since
};

// The mark the open file (status: its fstat) carries. Never fails.
TempFileMark tempFileMarkOf(int fd, const struct stat& status);

// False when the file's file system keeps no extended attributes, so that a
// file without a mark there may be an incomplete output all the same.
// Never fails.
bool fileSystemKeepsMarks(int fd);

// How marking an output under way ended.
enum class IncompleteMark {
    Marked,       // the file carries the mark and others may not open it further
    Unmarked,     // the file system keeps no mark, neither mode nor attribute
    OpenToOthers  // the file system does not keep it from other users
};

// Makes the open file, empty, readable and writable by its owner only and
// marked incomplete, and checks with fstat that both stuck; the group and
// other bits in allowedBits may stay (those its source has already). Never
// fails.
IncompleteMark markIncomplete(int fd, mode_t allowedBits);

// Marks the open file as holding a complete result: owner-only without the
// sticky bit, no attribute of this program. Fails: the system refuses.
void markCompleteResult(int fd);

// Marks the open file, holding a complete result, as set aside and told of,
// for the next job to write over. Where the file system keeps no attribute
// it stays unmarked, as a result no job told of. Never fails.
void markLeftForNextJob(int fd);

}  // namespace quolt
