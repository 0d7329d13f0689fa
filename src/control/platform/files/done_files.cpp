#include "done_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>

namespace quolt {
namespace {

// Of the run's open-file limit, the share that done files may hold open;
// the rest stays for the jobs.
constexpr rlim_t PINNED_SHARE_DIVISOR = 2;
// The least number of descriptors kept free for the jobs whatever the limit.
constexpr rlim_t KEPT_FREE = 64;

std::size_t pinLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1024;
    }
    const rlim_t share = limit.rlim_cur / PINNED_SHARE_DIVISOR;
    return share > KEPT_FREE ? static_cast<std::size_t>(share - KEPT_FREE) : 0;
}

std::optional<FileAtHand> pinned(int fd) {
    OwnedDescriptor pin{fd};
    struct stat info {};
    if (!pin.isOpen() || fstat(pin.get(), &info) != 0) {
        return std::nullopt;
    }
    return FileAtHand{std::move(pin), fileIdOf(info), S_ISFIFO(info.st_mode)};
}

}  // namespace

std::optional<FileAtHand> fileAtHand(const std::string& path) {
    return pinned(openRetrying(path.c_str(), O_PATH));
}

std::optional<FileAtHand> fileAtHandAt(int directoryFd, const std::string& entry) {
    return pinned(openAtRetrying(directoryFd, entry.c_str(), O_PATH | O_NOFOLLOW));
}

std::optional<std::string> DoneFiles::doneAs(const FileAtHand& file) const {
    for (const Done& done : done_) {
        if (done.id != file.id) {
            continue;
        }
        // Held open, the done file still has that number; else its name
        // must lead to this very file now (held open meanwhile).
        if (done.pin.isOpen()) {
            return done.name;
        }
        const std::optional<FileAtHand> now = fileAtHand(done.name);
        if (now && now->id == file.id) {
            return done.name;
        }
    }
    return std::nullopt;
}

void DoneFiles::add(FileAtHand before, std::optional<FileAtHand> after, const std::string& name) {
    // What the name carries now is the file done; a file the result
    // replaced is let go, its number free for others.
    FileAtHand kept = after ? std::move(*after) : std::move(before);
    if (pinned_ < pinLimit()) {
        ++pinned_;
    } else {
        kept.pin.reset();
    }
    done_.push_back(Done{std::move(kept.pin), kept.id, name});
}

}  // namespace quolt
