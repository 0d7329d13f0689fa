// The steps every output of a job is made of, on files reached through
// directory descriptors: where a name's file has its entry, new files beside
// others, a checked rename, a copy over a file, what a name leads to and
// whether it may be written in place. Each step raises an OperationFailure
// when the system refuses it, unless it says otherwise.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "descriptor_io.h"
#include "file_identity.h"
#include "name_resolution.h"

namespace quolt {

// Raises an OperationFailure unless the condition holds.
void failUnless(bool condition);

// The entry itself (a link not followed); none when nothing is there.
std::optional<struct stat> entryAt(int directoryFd, const std::string& name);

// What an open descriptor is.
struct stat statusOfDescriptor(int fd);

// A directory's path and an entry's name in it.
struct Place {
    std::string directory;
    std::string entry;
    // Once finalPlace has found them: the directory itself (open for
    // reading, or only as a place where it may not be read), and the entry
    // (none when nothing is there).
    OwnedDescriptor opened;
    std::optional<struct stat> status;
};

// A path cut at its last slash, nothing opened or looked at: "." for a
// path without one.
Place splitPlace(const std::string& path);

// Where the file a path leads to has its entry: symbolic links in the last
// component are followed (those before it the system follows itself), each
// only where mayFollowLink allows it (link_rules.h). The directory comes
// open and the entry looked at, so that the steps after need not look them
// up again.
Place finalPlace(const std::string& path);

// Creates a new empty file beside others in directoryFd, with mode (as an
// open's: the umask and a default access control list of the directory
// apply), by default readable by its owner only. It has no name where the file system allows (name
// is then empty: nameBeside gives it one once it is complete); else name is set to its name and it
// is registered for removal under the cleanup slot. Files of this user that killed jobs left beside
// others there (".quolt-" and the number of a process that is gone) are removed first, once a run.
OwnedDescriptor createBeside(int directoryFd, int slot, std::string& name, mode_t mode = 0600);

// The same, always named.
OwnedDescriptor createNamedBeside(int directoryFd, int slot, std::string& name, mode_t mode = 0600);

// Gives a file made by createBeside its name beside others, registered for
// removal under slot, unless it has one. Fails: it cannot be linked.
void nameBeside(const OwnedDescriptor& file, int directoryFd, int slot, std::string& name);

// Gives the unnamed file fd the name `name` in directoryFd: the file
// itself, linked; false (errno telling why: EEXIST when the name is taken)
// when it cannot. Never fails otherwise.
bool linkUnnamed(int fd, int directoryFd, const std::string& name);

// Removes an entry registered under slot, as one step with its removal from
// the register. Never fails.
void removeRegistered(int slot, int directoryFd, const std::string& name);

// Copies every byte of from (from its start) over the start of to, which is
// left exactly length bytes long.
void copyContent(int from, int to, off_t length);

// Gives the new file fd (now as mine says) the target's owner and group;
// false when this process may not. Never fails otherwise.
bool takeOwnership(int fd, const struct stat& mine, const struct stat& target);

// Renames the entry `from` over `to` after checking that `from` still is
// the file held open (as its descriptor's status, held, tells), and takes
// slot off the removal register in the same step.
void renameVerified(const struct stat& held, int fromDirectory, const std::string& from,
                    int toDirectory, const std::string& to, int slot);

// Makes a rename in a directory durable; never fails (a directory that
// cannot be synced does not undo the rename).
void syncDirectory(int directoryFd);

}  // namespace quolt
