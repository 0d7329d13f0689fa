// The last step of a job's output: taking its name, exactly.
//
// A result that replaces its source must never swallow a change made to
// the source meanwhile (an editor's save renamed over it, a write or an
// append landing while the result was flushed). A look at the source and a
// rename cannot be one system call, and a rename unlinks the file it
// replaces: whatever came between the look and the rename would be gone for
// good. So the result is exchanged with the file at the name
// (RENAME_EXCHANGE), which keeps both files named, and the file that comes
// out is looked at once more: unless it is the very file read, unchanged
// but for the exchange, the two are exchanged back and the changed file is
// at its name again. A file system that cannot exchange gets a plain rename
// straight after the last look.
//
// A new file takes a name only where nothing stands: an unnamed file is
// linked there straight, so that it never has a name of its own to be left
// behind by a kill; a named one is renamed without replacing, and where the
// file system refuses such renames (some user-space file systems), linked
// there (a link never replaces) and its first name removed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "descriptor_io.h"
#include "file_identity.h"

namespace quolt {

// How an exact replace ended.
enum class ExactReplace {
    Done,           // the result holds the name; the file replaced is gone
    TargetChanged,  // the name's file is not the one expected; nothing changed
    ChangedKept     // it changed, and could not be put back: the result holds the
                    // name, the changed file stays under the result's old name
};

// Puts the entry `from` (the file held open, as held tells) in the place of
// `to`, which must be the file expected; the cleanup slot of `from` is
// taken off the register once it no longer names the result. Fails, with
// nothing changed, when `from` is not the file held or the rename fails.
ExactReplace replaceExactly(const struct stat& held, int fromDirectory, const std::string& from,
                            int toDirectory, const std::string& to, int slot,
                            const FileIdentity& expected);

// Gives the file (name: its entry in fromDirectory, or "" when it has none)
// the name `to` in toDirectory, only where nothing stands there, taking its
// cleanup slot off the register. False, nothing changed, when something
// stands there. Fails: the system refuses.
bool nameWithoutReplacing(const OwnedDescriptor& file, int fromDirectory, const std::string& name,
                          int toDirectory, const std::string& to, int slot);

}  // namespace quolt
