// The walk of a tree for the Linux command line's -r: every regular file
// below a directory, each found through the descriptors of the directories
// above it, so that a directory replaced by a symbolic link (or moved)
// while the run goes on cannot lead the job anywhere else.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "descriptor_io.h"
#include "path_files.h"

namespace quolt {

// A directory the walk holds open (for reading), shared by the jobs of the
// files found in it for as long as they run.
using HeldDirectory = std::shared_ptr<const OwnedDescriptor>;

// One name the walk found: a regular file to do, by its entry in the
// directory it was found in, or a place that is passed over, with the reason.
struct TreeEntry {
    std::string path;     // as shown: the directory given, then the names down to it
    std::string problem;  // empty for a regular file
    HeldDirectory directory;
    std::string entry;  // the file's name in directory
};

// Calls visit for every regular file below a directory (links followed to
// it), in a stable order: the names of a directory sorted by their bytes,
// each subdirectory walked where its name falls, each file visited as it is
// reached. The names of a directory are all looked at when the walk enters
// it; one that a symbolic link has replaced by the time it is reached is an
// entry with that reason (a file's job finds it out as it opens the file). Symbolic links are not
// followed, and no mount point is entered (another file system, or a bind mount of the same one);
// FIFOs, devices and sockets are passed over. A directory that cannot be read, or that has become a
// link or another directory since it was looked at, is an entry with its reason, and so is the
// directory given when it cannot be opened. Fails only where visit fails.
void walkRegularFiles(const std::string& directory,
                      const std::function<void(const TreeEntry&)>& visit);

// Opens the file an entry found for reading, relative to its directory, never
// through a link. Fails: it is no longer a regular file (a link put in its
// place among them); the system refuses.
InputFile openFoundFile(const TreeEntry& found);

// What the entry's name carries now, the entry itself (a link not followed);
// none when nothing is there.
std::optional<struct stat> statusOfFound(const TreeEntry& found);

}  // namespace quolt
