// Writing bytes to the terminal or the stream behind the console.
#pragma once

#include <cstddef>

namespace quolt {

// Writes all bytes to fd, going on after interruptions (EINTR) and waiting
// while a non-blocking descriptor is full. Returns false when the descriptor
// refuses them (a closed pipe, a terminal hung up). Safe in a signal handler.
bool writeAllTo(int fd, const char* bytes, std::size_t length);

}  // namespace quolt
