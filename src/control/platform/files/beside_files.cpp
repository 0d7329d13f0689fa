#include "beside_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "descriptor_io.h"
#include "file_identity.h"
#include "file_places.h"
#include "process_identity.h"

namespace quolt {
namespace {

constexpr std::string_view BESIDE_PREFIX = ".quolt-part-";
constexpr std::size_t RANDOM_DIGITS = 16;
// The mark of an output under way, and the mode of one that is complete.
constexpr mode_t UNDER_WAY_MODE = S_ISVTX | S_IRUSR | S_IWUSR;
constexpr mode_t COMPLETE_MODE = S_IRUSR | S_IWUSR;

// The directories this run has swept, each once.
std::vector<FileId> swept;

uint64_t randomBits() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
        return bits;
    }
    // No entropy yet (early at boot): the clock and the process, which the
    // exclusive create makes safe, only less unlikely to be taken.
    static uint64_t counter = 0;
    const auto ticks =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return ticks ^ (static_cast<uint64_t>(ownProcessId()) << 32) ^ ++counter;
}

bool isBesideName(std::string_view name) {
    if (!name.starts_with(BESIDE_PREFIX) || name.size() != BESIDE_PREFIX.size() + RANDOM_DIGITS) {
        return false;
    }
    name.remove_prefix(BESIDE_PREFIX.size());
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool markedAsOurs(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & 07777) == UNDER_WAY_MODE &&
           info.st_nlink == 1 && info.st_uid == effectiveUserId();
}

// Removes the entry when it is a killed job's file, proven so.
void removeIfLeftBehind(int directoryFd, const char* name) {
    const std::optional<struct stat> seen = entryAt(directoryFd, name);
    if (!seen || !markedAsOurs(*seen)) {
        return;
    }
    const OwnedDescriptor file{
        openAtBriefly(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
    if (!file.isOpen() || flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return;  // a live job holds it
    }
    // Held by this run now: the very file the name carries, still marked.
    struct stat held {};
    const std::optional<struct stat> named = entryAt(directoryFd, name);
    if (fstat(file.get(), &held) == 0 && markedAsOurs(held) && named && sameInode(held, *named)) {
        (void)unlinkat(directoryFd, name, 0);
    }
}

}  // namespace

std::string besideName() {
    const uint64_t bits = randomBits();
    std::string name(BESIDE_PREFIX);
    for (std::size_t digit = 0; digit < RANDOM_DIGITS; ++digit) {
        name += "0123456789abcdef"[(bits >> (4 * digit)) & 0xf];
    }
    return name;
}

void claimBesideFile(int fd) {
    failUnless(flock(fd, LOCK_EX | LOCK_NB) == 0);
    // A file system that cannot keep the mark leaves the file unmarked,
    // which no sweep removes.
    (void)fchmod(fd, UNDER_WAY_MODE);
}

void unmarkBesideFile(int fd) { (void)fchmod(fd, COMPLETE_MODE); }

void removeLeftoversOfEndedJobs(int directoryFd) {
    // A directory already swept this run is known by the descriptor it is
    // held by, without opening it for reading again.
    struct stat self {};
    if (fstat(directoryFd, &self) != 0 ||
        std::find(swept.begin(), swept.end(), fileIdOf(self)) != swept.end()) {
        return;
    }
    const int listing = openAtBriefly(directoryFd, ".", O_RDONLY | O_DIRECTORY);
    if (listing < 0) {
        return;
    }
    DIR* directory = fdopendir(listing);
    if (directory == nullptr) {
        close(listing);
        return;
    }
    swept.push_back(fileIdOf(self));
    while (const dirent* entry = readdir(directory)) {
        if (isBesideName(entry->d_name)) {
            removeIfLeftBehind(listing, entry->d_name);
        }
    }
    closedir(directory);
}

}  // namespace quolt
