// Symbolic links followed as the kernel's protected_symlinks rule follows
// them, whatever the system's own setting: in a directory that is sticky
// and writable by everyone, a link is followed only when its owner is the
// user following it or the directory's owner. Another user's link there may
// lead anywhere that user chose, to files only this user may write.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "name_resolution.h"

namespace quolt {

// True when the rule lets this process follow the link whose entry is
// described by link, found in the directory open as directoryFd (an O_PATH
// descriptor will do). False when the directory cannot be looked at.
bool mayFollowLink(int directoryFd, const struct stat& link);

// What following every symbolic link of a path meets, component by
// component as the system would.
enum class LinkVerdict {
    Followable,  // each link on the way may be followed, or there is none
    Refused,     // a link on the way that the rule does not let this process follow
    Dangling     // the path ends in a link (or a chain of them) that leads to nothing
};
struct LinkWalk {
    LinkVerdict verdict = LinkVerdict::Followable;
    std::optional<struct stat> reached;  // the entry the path ends at, where there is one
    bool shared = false;                 // which lies in a sticky directory everyone may write
};

// Never fails: a path that cannot be walked to its end (a directory
// missing or unreadable on the way) is Followable with nothing reached, and
// its open then fails for the reason the system gives.
LinkWalk walkLinks(const std::string& path);
LinkWalk walkLinks(const Spelling& name);  // the same for a name as typed

// True when fd, opened by the walked path after the walk, is the file the
// walk reached, or when that does not matter: only an entry in a shared
// sticky directory may have been replaced meanwhile by its owner's link,
// which the system itself may follow.
bool openedWhatWasWalked(const LinkWalk& walk, int fd);

}  // namespace quolt
