// Finishing and discarding the outputs of the scrambling passes: a complete
// result takes the source's place in one atomic step, an incomplete one is
// removed, and nothing but regular files is ever removed or replaced.
#pragma once

#include <string>

#include "text.h"

namespace quolt {

// The system path of the regular file a name leads to (symbolic links
// followed), for removal should the run be interrupted while it is written;
// "" when the name leads to no regular file (a device is never removed).
// Never fails.
std::string removableOutputPath(const Text& name);

// Removes an incomplete output: the regular file the name leads to. Anything
// else (a device, nothing at all) is left alone. Fails: the system refuses.
void removeIncompleteOutput(const Text& name);

// Puts the finished file `replacement` in the place of `target`: the file
// the target's name leads to (through symbolic links, which stay) is replaced
// in one atomic rename, never deleted first. The replacement is flushed to
// the disk first and gets the target's permission bits. When the two lie on
// different file systems, the replacement is copied to a new file beside the
// target, flushed, renamed over it, and then removed.
// Fails, leaving the target as it was: the target is no regular file or its
// owner write bit is clear; the replacement is missing, no regular file, or
// not of the target's length; the system refuses a step.
void replaceFileWith(const Text& target, const Text& replacement);

// The same for system paths as given (the Linux command line's names).
void replaceFileAtPath(const std::string& target, const std::string& replacement);

}  // namespace quolt
