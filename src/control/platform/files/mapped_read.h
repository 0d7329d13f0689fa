// Reading large blocks of a regular file through a memory mapping: one copy
// from the page cache instead of the two a read() costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "block_filter.h"

namespace quolt {

// Blocks at least this long are worth mapping.
constexpr std::size_t MAPPED_READ_THRESHOLD = std::size_t{64} << 10;

// Copies up to count bytes of the regular file open as descriptor, from its
// current position, into `into` (through filter, when one is given, with
// `at` as the filter's position of the first byte), and advances the
// position. Returns the
// number of bytes copied (0 at the end of the file), or nothing when the
// file cannot be mapped (the caller then reads it). A file cut short by
// another program while it is copied raises an OperationFailure instead of
// killing the process.
std::optional<std::size_t> readMapped(int descriptor, std::size_t count, char* into,
                                      const BlockFilter* filter = nullptr, std::size_t at = 0);

// Copies count bytes out of a file mapping (through filter, when one is
// given); false when the mapping faulted (its file was cut short), true when
// every byte was copied.
bool copyFromMapping(char* into, const char* from, std::size_t count,
                     const BlockFilter* filter = nullptr, std::size_t at = 0);

}  // namespace quolt
