/*
 * Maps the part of a file from its current position, copies it out under a bus error guard and
 * then moves the position on, as a read would. An empty result comes before anything is copied or
 * moved, so the caller can still read the same bytes another way.
 */
#include "mapped_read.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "operation_failure.h"
#include "signals.h"

namespace quolt {
namespace {

// One copy out of a mapping, as runCatchingBusErrors runs it.
struct MappedCopy {
    // Holds plain pointers and numbers only, since the guarded function receives a single untyped
    // pointer. It lives on the caller's stack for the duration of the copy.
    char* into;
    const char* from;
    std::size_t count;
    const BlockFilter* filter;
    std::size_t at;
};

// A plain loop over bytes (memcpy or a filter's): a jump out of it skips no
// destructor.
void copyMapped(void* context) {
    const auto& copy = *static_cast<const MappedCopy*>(context);
    if (copy.filter != nullptr) {
        copy.filter->apply(reinterpret_cast<const unsigned char*>(copy.from),
                           reinterpret_cast<unsigned char*>(copy.into), copy.count, copy.at,
                           copy.filter->context);
    } else {
        std::memcpy(copy.into, copy.from, copy.count);
    }
}

}  // namespace

// A bus error is turned into a failure of the copy.
bool copyFromMapping(char* into, const char* from, std::size_t count, const BlockFilter* filter,
                     std::size_t at) {
    MappedCopy copy{into, from, count, filter, at};
    return runCatchingBusErrors(copyMapped, &copy);
}

std::optional<std::size_t> readMapped(int descriptor, std::size_t count, char* into,
                                      const BlockFilter* filter, std::size_t at) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const off_t position = lseek(descriptor, 0, SEEK_CUR);
    if (position < 0) {
        return std::nullopt;
    }
    // Keeps the subtraction below from going negative and avoids an empty mapping, which mmap
    // refuses.
    if (position >= info.st_size) {
        return std::size_t{0};
    }
    const auto length = std::min(count, static_cast<std::size_t>(info.st_size - position));
    const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
    // A mapping must start on a page boundary. With 4096-byte pages, position 5000 gives start
    // 4096 and lead 904, and the copy begins 904 bytes into the mapping.
    const off_t start = position - position % page;
    const auto lead = static_cast<std::size_t>(position - start);
    void* mapping =
        mmap(nullptr, lead + length, PROT_READ, MAP_SHARED | MAP_POPULATE, descriptor, start);
    if (mapping == MAP_FAILED) {
        return std::nullopt;
    }
    const bool copied =
        copyFromMapping(into, static_cast<const char*>(mapping) + lead, length, filter, at);
    // Unmapped before the result is looked at, so that the throw below leaves no mapping behind.
    munmap(mapping, lead + length);
    if (!copied) {
        throw OperationFailure{};
    }
    // Reading through a mapping does not move the file position, so it is set here for the next
    // read.
    if (lseek(descriptor, position + static_cast<off_t>(length), SEEK_SET) < 0) {
        throw OperationFailure{};
    }
    return length;
}

}  // namespace quolt
