/*
 * A loop around write that moves past whatever part was accepted, so a short write resumes at the
 * first unsent byte.
 */
#include "control/platform/console_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quolt {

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
            pollfd ready{fd, POLLOUT, 0};
            (void)poll(&ready, 1, -1);
            continue;
        }
        // Also reached when write returns 0, which could otherwise repeat without end.
        return false;
    }
    return true;
}

}  // namespace quolt
