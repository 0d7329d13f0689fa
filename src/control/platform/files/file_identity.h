// What a file is, as the system tells it: which file (device and inode: its
// FileId) and the marks of its content (size, modification time, change
// time). Any write, truncation or change of times moves the change time, so
// a file whose identity is unchanged holds what it held, even where a writer
// put the modification time back.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <compare>

namespace quolt {

// Which file: its device and inode, whatever it holds.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

// The file the status describes.
FileId fileIdOf(const struct stat& status);

struct FileIdentity {
    FileId file;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

// The identity the status describes.
FileIdentity identityOf(const struct stat& status);

// The one comparison: the same file holding what it held (device, inode,
// size, modification and change time all agree).
bool operator==(const FileIdentity& a, const FileIdentity& b);

// The identity a file that was `before` has once this process renamed it,
// nothing else having changed: the same, with the change time the rename
// gave it (now's). Compared with now, it tells whether anything but the
// rename changed the file.
FileIdentity renamedFrom(const FileIdentity& before, const FileIdentity& now);

// True when both describe the same file (their FileIds agree), whatever it
// holds now: for directories, and for a file this process itself writes.
bool sameInode(const struct stat& a, const struct stat& b);

}  // namespace quolt
