#include "temp_file_marks.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "file_places.h"

namespace quolt {
namespace {

// The one attribute of this program: "incomplete", or "left" and the
// identity of the result set aside.
constexpr const char* MARK_ATTRIBUTE = "user.quolt.fm0";
constexpr std::string_view INCOMPLETE_VALUE = "incomplete";
constexpr mode_t INCOMPLETE_MODE = S_ISVTX | 0600;
constexpr mode_t COMPLETE_MODE = 0600;
// Every bit that lets another user (the group included) in.
constexpr mode_t OTHERS_BITS = 077;

std::string leftValue(const struct stat& status) {
    std::array<char, 96> text{};
    const int length = std::snprintf(
        text.data(), text.size(), "left %llu %lld %lld.%09ld",
        static_cast<unsigned long long>(status.st_ino), static_cast<long long>(status.st_size),
        static_cast<long long>(status.st_mtim.tv_sec), static_cast<long>(status.st_mtim.tv_nsec));
    return length > 0 ? std::string(text.data(), static_cast<std::size_t>(length)) : "";
}

// The attribute's value; "" when the file has none or it cannot be read.
std::string markValue(int fd) {
    std::array<char, 128> value{};
    const ssize_t got = fgetxattr(fd, MARK_ATTRIBUTE, value.data(), value.size());
    return got > 0 ? std::string(value.data(), static_cast<std::size_t>(got)) : "";
}

bool setMark(int fd, std::string_view value) {
    return fsetxattr(fd, MARK_ATTRIBUTE, value.data(), value.size(), 0) == 0;
}

// Removes the attribute; true when the file has none now.
bool removeMark(int fd) {
    return fremovexattr(fd, MARK_ATTRIBUTE) == 0 || errno == ENODATA || errno == ENOTSUP;
}

}  // namespace

TempFileMark tempFileMarkOf(int fd, const struct stat& status) {
    if ((status.st_mode & S_ISVTX) != 0) {
        return TempFileMark::Incomplete;
    }
    const std::string value = markValue(fd);
    if (value == INCOMPLETE_VALUE) {
        return TempFileMark::Incomplete;
    }
    // Left, and still the very file that was: its bytes not changed since.
    return !value.empty() && value == leftValue(status) ? TempFileMark::Left : TempFileMark::None;
}

bool fileSystemKeepsMarks(int fd) {
    std::array<char, 1> value{};
    return fgetxattr(fd, MARK_ATTRIBUTE, value.data(), 0) >= 0 ||
           (errno != ENOTSUP && errno != EOPNOTSUPP);
}

IncompleteMark markIncomplete(int fd, mode_t allowedBits) {
    // Some file systems (FUSE ones that drop mode bits) accept a mode and
    // keep another: what stuck is read back.
    (void)fchmod(fd, INCOMPLETE_MODE);
    struct stat status {};
    if (fstat(fd, &status) != 0 || (status.st_mode & OTHERS_BITS & ~allowedBits) != 0) {
        return IncompleteMark::OpenToOthers;
    }
    if ((status.st_mode & S_ISVTX) != 0) {
        // An attribute left from an earlier result must not outlive it.
        return removeMark(fd) ? IncompleteMark::Marked : IncompleteMark::Unmarked;
    }
    return setMark(fd, INCOMPLETE_VALUE) && markValue(fd) == INCOMPLETE_VALUE
               ? IncompleteMark::Marked
               : IncompleteMark::Unmarked;
}

void markCompleteResult(int fd) {
    failUnless(fchmod(fd, COMPLETE_MODE) == 0 && removeMark(fd));
    struct stat status {};
    failUnless(fstat(fd, &status) == 0 && (status.st_mode & S_ISVTX) == 0);
}

void markLeftForNextJob(int fd) {
    struct stat status {};
    if (fstat(fd, &status) == 0) {
        (void)setMark(fd, leftValue(status));
    }
}

}  // namespace quolt
