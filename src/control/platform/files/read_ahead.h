// Reading a file's blocks ahead of their use, on threads of their own: a
// pass reads and shifts the next blocks, two at a time, while it writes the
// one before, so that it takes hardly longer than the writing alone. A file
// of one block is read on the caller's thread, into a buffer of its own
// size; the buffers are kept from one pass to the next by the run that owns
// them (SpareBlocks), so that a run over many small files costs little more
// than their reads and writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "block_buffer.h"
#include "block_filter.h"

namespace quolt {

// Blocks in flight: one being written, two being read and shifted, one
// waiting to be written.
constexpr std::size_t READ_AHEAD_SLOTS = 4;

// The buffers of the pass before, kept for the next by the run that owns
// them: a run over many files then allocates (and maps) none again. A pass
// takes them while it runs and gives them back at its end, so two passes at
// once must not share one.
struct SpareBlocks {
    std::array<std::optional<BlockBuffer>, READ_AHEAD_SLOTS> buffers;
};

class ReadAhead {
  public:
    // Reads length bytes of the open file fileNumber from its current
    // position, in blocks of blockBytes, each byte passed through filter,
    // whose `at` counts from the first byte read; afterwards the file stands
    // after the last byte handed over. A private copy without a name
    // (files.h) gives up each block's pages once they are read. When the
    // length fits in one block, or no thread can be started, each block is
    // read when it is asked for. Fails: the number is not open. Raises
    // std::bad_alloc when the buffers cannot be had. The buffers are taken
    // from spares, and given back to it at the end, when they are large
    // enough.
    ReadAhead(int fileNumber, int64_t length, std::size_t blockBytes, const BlockFilter& filter,
              SpareBlocks& spares);
    // Stops the reading and waits for the threads.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block: blockBytes long, the last one the rest of length, ""
    // after it; shorter only where the file ended early, and then the last.
    // Its bytes stay as they are until the next call. Fails: a read failed.
    std::string_view next();

  private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

}  // namespace quolt
