#include "mapped_read.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "operation_failure.h"

namespace quolt {
namespace {

// Where a fault in the mapping returns to. Only a copy in progress sets it;
// the copy is a plain loop over bytes (memcpy or a filter's), so jumping out
// of it skips no destructor.
sigjmp_buf mappedCopyFault;

void onMappedCopyFault(int) { siglongjmp(mappedCopyFault, 1); }

}  // namespace

// SIGBUS is turned into a failure for the copy; the previous handler (the
// one that restores the terminal) is back afterwards.
bool copyFromMapping(char* into, const char* from, std::size_t count, const BlockFilter* filter,
                     std::size_t at) {
    struct sigaction guard {};
    struct sigaction previous {};
    guard.sa_handler = onMappedCopyFault;
    sigemptyset(&guard.sa_mask);
    if (sigaction(SIGBUS, &guard, &previous) != 0) {
        return false;
    }
    volatile bool copied = false;
    if (sigsetjmp(mappedCopyFault, 1) == 0) {
        if (filter != nullptr) {
            filter->apply(reinterpret_cast<const unsigned char*>(from),
                          reinterpret_cast<unsigned char*>(into), count, at, filter->context);
        } else {
            std::memcpy(into, from, count);
        }
        copied = true;
    }
    sigaction(SIGBUS, &previous, nullptr);
    return copied;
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
    if (position >= info.st_size) {
        return std::size_t{0};
    }
    const auto length = std::min(count, static_cast<std::size_t>(info.st_size - position));
    const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
    const off_t start = position - position % page;
    const auto lead = static_cast<std::size_t>(position - start);
    void* mapping =
        mmap(nullptr, lead + length, PROT_READ, MAP_SHARED | MAP_POPULATE, descriptor, start);
    if (mapping == MAP_FAILED) {
        return std::nullopt;
    }
    const bool copied =
        copyFromMapping(into, static_cast<const char*>(mapping) + lead, length, filter, at);
    munmap(mapping, lead + length);
    if (!copied) {
        throw OperationFailure{};
    }
    if (lseek(descriptor, position + static_cast<off_t>(length), SEEK_SET) < 0) {
        throw OperationFailure{};
    }
    return length;
}

}  // namespace quolt
