#include "descriptor_io.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>

#include "helper_thread.h"
#include "operation_failure.h"

namespace quolt {

namespace {

// Bytes moved per system call when one descriptor is copied into another.
constexpr std::size_t COPY_BLOCK_BYTES = 256 * 1024;
// Bytes asked for per call when a stream is spooled into a file, and the
// size a pipe being spooled is widened to (the system may allow less).
constexpr std::size_t SPOOL_BLOCK_BYTES = std::size_t{1} << 20;

// Waits until fd is ready for events (POLLIN, POLLOUT): a non-blocking
// descriptor that had nothing to give, or no room, a moment ago. Safe in a
// signal handler.
void awaitReady(int fd, short events) {
    pollfd ready{fd, events, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

// Moves everything the pipe from still holds into to by splice. False, with
// nothing moved, when either end cannot be spliced (from is no pipe).
bool splicedAll(int from, int to) {
    bool moved = false;
    for (;;) {
        const ssize_t n =
            splice(from, nullptr, to, nullptr, SPOOL_BLOCK_BYTES, SPLICE_F_MOVE | SPLICE_F_MORE);
        if (n > 0) {
            moved = true;
            continue;
        }
        if (n == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {  // a non-blocking pipe, empty for now
            awaitReady(from, POLLIN);
            continue;
        }
        if (errno == EINVAL && !moved) {
            return false;
        }
        raiseSystemFailure();
    }
}

// Reads from one descriptor and writes to the other, blockBytes at a time,
// until the end of the first.
void copyInBlocks(int from, int to, std::size_t blockBytes) {
    const auto block = std::make_unique_for_overwrite<char[]>(blockBytes);
    for (;;) {
        const ssize_t got = readWaiting(from, block.get(), blockBytes);
        if (got < 0) {
            raiseSystemFailure();
        }
        if (got == 0) {
            return;
        }
        writeAllOrFail(to, std::string_view(block.get(), static_cast<std::size_t>(got)));
    }
}

// Bytes read at a time by discardAll, on the stack: it runs where memory
// may have run out, on a helper thread's small stack.
constexpr std::size_t DISCARD_BLOCK_BYTES = 16 * 1024;

// Reads the rest of fd and forgets it, allocating nothing.
void discardAll(int fd) {
    std::array<char, DISCARD_BLOCK_BYTES> block;
    while (readRetrying(fd, block.data(), block.size()) > 0) {
    }
}

// The helper's side of relayedAll: writes what the relay brings into to.
// A failure is noted in drainError, and the rest of the relay read and
// forgotten, so that the mover never waits on a full relay; one that is no
// OperationFailure (memory ran out) is raised again for the join.
void drainRelay(int relayOut, int to, std::atomic<int>& drainError) {
    try {
        if (!splicedAll(relayOut, to)) {
            copyInBlocks(relayOut, to, SPOOL_BLOCK_BYTES);
        }
    } catch (const OperationFailure& failure) {
        drainError.store(failure.error != 0 ? failure.error : EIO);
        discardAll(relayOut);
    } catch (...) {
        drainError.store(ENOMEM);
        discardAll(relayOut);
        throw;
    }
}

// The mover's side of relayedAll: hands the pages of from to the relay
// until from ends or the drain fails. Returns the move's errno, or 0; moved
// tells whether any byte was moved.
int moveIntoRelay(int from, int relayIn, const std::atomic<int>& drainError, bool& moved) {
    while (drainError.load() == 0) {
        const ssize_t n = splice(from, nullptr, relayIn, nullptr, SPOOL_BLOCK_BYTES,
                                 SPLICE_F_MOVE | SPLICE_F_MORE);
        if (n > 0) {
            moved = true;
        } else if (n == 0) {
            return 0;
        } else if (errno == EAGAIN) {
            // A non-blocking pipe makes the move non-blocking on both sides:
            // wait for bytes, then for room.
            awaitReady(from, POLLIN);
            awaitReady(relayIn, POLLOUT);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Moves a pipe's bytes into a file through a pipe of the program's own,
// which a helper thread drains into the file. A splice from pipe to pipe only
// hands the pages over, so the writer of from waits for that alone and not
// for the file system's copy, which the helper does meanwhile: the spool
// then takes hardly longer than the writer's own work. False, with nothing
// moved, when from is no pipe or no relay can be had.
bool relayedAll(int from, int to) {
    struct stat info {};
    if (fstat(from, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    // Declared in this order so that an unwinding closes the relay's
    // writing end first: the drain then sees the end, and its join ends.
    OwnedDescriptor relayOut{keepAboveCallers(ends[0])};
    std::atomic<int> drainError{0};  // the drain's errno once it has failed
    HelperThread drain;
    OwnedDescriptor relayIn{keepAboveCallers(ends[1])};
    if (!relayOut.isOpen() || !relayIn.isOpen()) {
        return false;
    }
    (void)fcntl(relayIn.get(), F_SETPIPE_SZ, static_cast<int>(SPOOL_BLOCK_BYTES));
    const bool started = drain.start([&] { drainRelay(relayOut.get(), to, drainError); });
    if (!started) {
        return false;
    }
    bool moved = false;
    const int moveError = moveIntoRelay(from, relayIn.get(), drainError, moved);
    relayIn.reset();  // the drain sees the end
    drain.join();
    if (moveError == EINVAL && !moved) {
        return false;
    }
    if (moveError != 0 || drainError.load() != 0) {
        throw OperationFailure{moveError != 0 ? moveError : drainError.load()};
    }
    return true;
}

}  // namespace

bool writeAllTo(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            awaitReady(fd, POLLOUT);
            continue;
        }
        return false;
    }
    return true;
}

void writeAllOrFail(int fd, std::string_view bytes) {
    if (!writeAllTo(fd, bytes)) {
        raiseSystemFailure();
    }
}

ssize_t readRetrying(int fd, char* buffer, std::size_t length) {
    ssize_t n = -1;
    do {
        n = read(fd, buffer, length);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t preadRetrying(int fd, char* buffer, std::size_t length, off_t offset) {
    ssize_t n = -1;
    do {
        n = pread(fd, buffer, length, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t readWaiting(int fd, char* buffer, std::size_t length) {
    for (;;) {
        const ssize_t n = readRetrying(fd, buffer, length);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return n;
        }
        awaitReady(fd, POLLIN);
    }
}

void copyAllOrFail(int from, int to) { copyInBlocks(from, to, COPY_BLOCK_BYTES); }

void spoolAllOrFail(int from, int to) {
    (void)fcntl(from, F_SETPIPE_SZ, static_cast<int>(SPOOL_BLOCK_BYTES));
    if (!relayedAll(from, to) && !splicedAll(from, to)) {
        copyInBlocks(from, to, SPOOL_BLOCK_BYTES);
    }
}

bool descriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int ownCopyOf(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, FIRST_OWN_DESCRIPTOR); }

int keepAboveCallers(int fd) {
    if (fd < 0 || fd >= FIRST_OWN_DESCRIPTOR) {
        return fd;
    }
    const int copy = ownCopyOf(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return copy;
}

int openRetrying(const char* path, int flags, mode_t mode) {
    return openAtRetrying(AT_FDCWD, path, flags, mode);
}

int openAtRetrying(int directoryFd, const char* path, int flags, mode_t mode) {
    return keepAboveCallers(openAtBriefly(directoryFd, path, flags, mode));
}

int openWithoutLinksRetrying(const char* path, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<__u64>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = -1;
    do {
        fd = syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return keepAboveCallers(static_cast<int>(fd));
}

int openAtBriefly(int directoryFd, const char* path, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = openat(directoryFd, path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace quolt
