// A transformation that bytes pass through on their way in from a file, so
// that a reader touches each byte once (the scrambling passes' shifts).
#pragma once

#include <cstddef>

namespace quolt {

struct BlockFilter {
    // Writes count bytes to `to`, made from the count bytes at `from` (the
    // two may be the same place); `at` is where the first of them stands in
    // what the reader was asked for, counted from 0.
    void (*apply)(const unsigned char* from, unsigned char* to, std::size_t count, std::size_t at,
                  const void* context) = nullptr;
    const void* context = nullptr;  // handed to apply unchanged
};

}  // namespace quolt
