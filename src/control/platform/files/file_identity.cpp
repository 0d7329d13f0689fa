#include "file_identity.h"

namespace quolt {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileId fileIdOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

FileIdentity identityOf(const struct stat& status) {
    return {fileIdOf(status), status.st_size, status.st_mtim, status.st_ctim};
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.file == b.file && a.size == b.size && sameTime(a.modified, b.modified) &&
           sameTime(a.changed, b.changed);
}

FileIdentity renamedFrom(const FileIdentity& before, const FileIdentity& now) {
    FileIdentity renamed = before;
    renamed.changed = now.changed;
    return renamed;
}

bool sameInode(const struct stat& a, const struct stat& b) { return fileIdOf(a) == fileIdOf(b); }

}  // namespace quolt
