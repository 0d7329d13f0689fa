// Files named by their system path, as the Linux command line gives them
// (the bytes the user typed, no case matching, no code page 437): its
// inputs, standard input used as a file, and outputs that take their place
// only once they are complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "descriptor_io.h"
#include "operation_failure.h"

namespace quolt {

// A failure with the reason to tell the user (the system's own words, or
// the program's where the system has none).
struct PathFailure : OperationFailure {
    std::string reason;
};

// An input to transform: its descriptor at the first byte to read, and the
// number of bytes from there to its end.
struct InputFile {
    OwnedDescriptor descriptor;
    int64_t length = 0;
};

// Opens a regular file for reading. Fails: the system refuses; the name is
// no regular file (a directory, a FIFO, a device).
InputFile openInputFile(const std::string& path);

// Standard input as a file: a regular file is read from its current
// position as it is; anything else (a pipe, a terminal) is first copied
// into a private temporary file that has no name. Fails: the copy fails.
InputFile standardInputAsFile();

// Reads from fd, one byte at a time so that nothing after them is taken,
// until count line ends have been read or the input ends. Fails: a read
// error.
std::string readLines(int fd, std::size_t count);

// The same from the file at a path. Fails: it cannot be opened or read.
std::string readLinesFromPath(const std::string& path, std::size_t count);

// True when something (a link included) stands at the path.
bool pathExists(const std::string& path);

// Fails unless the path leads to a regular file whose owner write bit is
// set: the files an overwrite may replace.
void requireReplaceableFile(const std::string& path);

// A result being written: a new file beside its destination, removed if the
// run is interrupted while it is written.
struct PendingOutput {
    OwnedDescriptor descriptor;
    std::string path;
};

// Creates the pending output for a destination, readable and writable by
// its owner only. Fails: the destination's directory refuses it.
PendingOutput createOutputBeside(const std::string& destination);

// Removes a pending output that will not be used.
void discardOutput(const std::string& pendingPath);

// Gives a complete pending output the destination's name. A destination
// that exists is replaced only when replaceExisting is true (it must be a
// regular file, and its permission bits, owner and group are kept where the
// system allows); a new one gets the permissions new files get here. Fails:
// the destination exists (and may not be replaced) or is no regular file;
// the system refuses the rename.
void placeOutput(const std::string& pendingPath, const std::string& destination,
                 bool replaceExisting);

}  // namespace quolt
