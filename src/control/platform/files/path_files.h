// Files named by their system path, as the Linux command line gives them
// (the bytes the user typed, no case matching, no code page 437): its
// inputs, standard input used as a file, and its password files. Its
// outputs are the job outputs every scrambling job writes (file_job.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "descriptor_io.h"
#include "operation_failure.h"

namespace quolt {

// A failure with the reason to tell the user (the system's own words, or
// the program's where the system has none).
struct PathFailure : OperationFailure {
    std::string reason;
};

// Runs a step under the error policy: "" when it completed, else the
// reason its failure gave, or `otherwise` for a failure that gave none.
template <class Step>
std::string failureReason(Step&& step, std::string_view otherwise) {
    std::string reason;
    const bool completed = stepCompleted([&] {
        try {
            std::forward<Step>(step)();
        } catch (const PathFailure& failure) {
            reason = failure.reason;
            throw;
        }
    });
    if (completed) {
        return "";
    }
    return reason.empty() ? std::string(otherwise) : reason;
}

// An input to transform: its descriptor at the first byte to read, and the
// number of bytes from there to its end.
struct InputFile {
    OwnedDescriptor descriptor;
    int64_t length = 0;
    // A private copy without a name (a stream spooled): nothing else reads
    // it, so what has been read of it once may be let go.
    bool privateCopy = false;
};

// True when the path names a FIFO (or, as /dev/fd/N, a pipe), links followed.
bool namesFifo(const std::string& path);

// Opens a regular file for reading, or a FIFO, which is first copied into a
// private temporary file that has no name, as a pipe on standard input is.
// Fails: the system refuses; the name is no regular file and no FIFO (a
// directory, a device); the path passes a link the link rule refuses
// (link_rules.h).
InputFile openInputFile(const std::string& path);
// The same for a path the caller has just seen to name a FIFO or not.
InputFile openInputFile(const std::string& path, bool fifo);

// Why a name found as a file or directory is passed over: a symbolic link
// has taken its place.
inline constexpr const char* NOW_A_LINK = "a symbolic link now: not followed";

// Opens the regular file entry of the open directory for reading, never
// through a link. Fails: it is a link (the reason says so), or no regular
// file; the system refuses.
InputFile openRegularFileAt(int directoryFd, const std::string& entry);

// Standard input as a file: a regular file is read from its current
// position as it is; anything else (a pipe, a terminal) is first copied
// into a private temporary file that has no name. Fails: the copy fails.
InputFile standardInputAsFile();

// Takes the input's length from its file now; a regular file that tells
// length 0 may yet yield bytes (the files of /proc and /sys), so it is read
// as a stream instead, copied into a private temporary file that has no
// name as standard input is. Fails: the system refuses; the copy fails.
void readAsStreamWhenSizeUnknown(InputFile& input);
// The same with the size the file tells, just looked at.
void readAsStreamWhenSizeUnknown(InputFile& input, off_t size);

// True when the path names a directory, links followed (as a FILE operand).
bool namesDirectory(const std::string& path);

// What a FILE operand names before anything is opened, links followed: a
// file that is not there or may not be read is Unreadable, with the
// system's words. Never fails.
enum class OperandKind { Unreadable, Regular, Directory, Fifo, Other };
struct OperandLook {
    OperandKind kind = OperandKind::Unreadable;
    std::string reason;  // Unreadable only
};
OperandLook lookAtOperand(const std::string& path);

// Reads from fd in blocks until count line ends have been read or the
// input ends, and never waits for more: a terminal or a pipe is read as far
// as it has bytes. A source that can seek is left right after the last
// line. Fails: a read error; a line with no line end within 4 KiB.
std::string readLines(int fd, std::size_t count);

// Opens a file of any kind for reading (a password file: a pipe of a
// shell's process substitution too). Fails: it cannot be opened.
OwnedDescriptor openForReading(const std::string& path);

// Writes bytes to a file only its owner may read or write (mode 0600),
// made afresh, or replacing one that is there when replace is true; a
// symbolic link is never followed, and anything but a regular file (a
// device, a FIFO) is refused untouched, its mode as it was. Fails: the file
// exists and may not be replaced; it is no regular file; the system
// refuses; a write fails.
void writePrivateFile(const std::string& path, std::string_view bytes, bool replace);

}  // namespace quolt
