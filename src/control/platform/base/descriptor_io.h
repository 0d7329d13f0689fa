// Moving bytes through file descriptors: the one place that writes every
// byte, reads across interruptions, opens with retry and owns a descriptor.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace quolt {

// Writes all bytes to fd, going on after interruptions (EINTR) and waiting
// while a non-blocking descriptor is full. Returns false when the descriptor
// refuses them (a full disk, a closed pipe, a terminal hung up). Safe in a
// signal handler.
bool writeAllTo(int fd, const char* bytes, std::size_t length);
inline bool writeAllTo(int fd, std::string_view bytes) {
    return writeAllTo(fd, bytes.data(), bytes.size());
}

// As writeAllTo, but a refusal raises an OperationFailure.
void writeAllOrFail(int fd, std::string_view bytes);

// One read(2) that goes on after interruptions: the bytes read, 0 at the
// end, -1 on an error.
ssize_t readRetrying(int fd, char* buffer, std::size_t length);

// The same at a place in the file, which stays where it stands.
ssize_t preadRetrying(int fd, char* buffer, std::size_t length, off_t offset);

// The same, waiting while a non-blocking descriptor has nothing to give (a
// pipe its writer left non-blocking), for a reader that has nothing else to
// do meanwhile.
ssize_t readWaiting(int fd, char* buffer, std::size_t length);

// Copies from one descriptor to the other until the end of the first,
// waiting while a non-blocking one has nothing to give; raises an
// OperationFailure when a read or a write fails.
void copyAllOrFail(int from, int to);

// The same for a stream into a file, in large blocks: a pipe's bytes are
// moved by splice(2), without passing through this process, and the pipe is
// widened so that its writer waits less; a helper thread writes them into
// the file while the next ones arrive. Anything else is read and written.
void spoolAllOrFail(int from, int to);

// True when fd is an open descriptor.
bool descriptorIsOpen(int fd);

// The descriptors the program opens for itself are numbered from here on,
// above those a caller may name (--password-fd=3, 3<file).
constexpr int FIRST_OWN_DESCRIPTOR = 10;

// A copy of fd, close-on-exec, numbered FIRST_OWN_DESCRIPTOR or above; -1
// with errno set when it cannot be made.
int ownCopyOf(int fd);

// fd itself when it is numbered FIRST_OWN_DESCRIPTOR or above (or is -1),
// else such a copy of it, and fd closed. Keeps errno of a failure.
int keepAboveCallers(int fd);

// open(2) with close-on-exec, going on after interruptions, the descriptor
// numbered FIRST_OWN_DESCRIPTOR or above. Returns the
// descriptor, or -1 with errno set.
int openRetrying(const char* path, int flags, mode_t mode = 0);
// The same relative to the directory open as directoryFd (AT_FDCWD for the
// working directory).
int openAtRetrying(int directoryFd, const char* path, int flags, mode_t mode = 0);
// The same for a path none of whose components is a symbolic link, which
// the system makes sure of as it walks the path (openat2 with
// RESOLVE_NO_SYMLINKS): -1 with errno ELOOP when one is, and ENOSYS or
// EPERM where the system cannot do that.
int openWithoutLinksRetrying(const char* path, int flags, mode_t mode = 0);
// The same, keeping the number the system gives: only for a descriptor
// closed again before any name a caller gave is looked up, which therefore
// can never be the one such a name means.
int openAtBriefly(int directoryFd, const char* path, int flags, mode_t mode = 0);

// An open file descriptor that is closed when its holder goes.
class OwnedDescriptor {
  public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() { reset(); }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int get() const { return fd_; }
    // Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    bool isOpen() const { return fd_ >= 0; }
    // Closes the descriptor now (a pipe's end, so that its reader sees the end).
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

}  // namespace quolt
