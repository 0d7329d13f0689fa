#include "read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "block_buffer.h"
#include "descriptor_io.h"
#include "files.h"
#include "helper_thread.h"
#include "operation_failure.h"

namespace quolt {
namespace {

constexpr std::size_t SLOTS = READ_AHEAD_SLOTS;
// Threads reading and shifting blocks, each every other one.
constexpr std::size_t READERS = 2;
// Block k goes through slot k % SLOTS and is read by reader k % READERS: so
// that a slot only ever holds the blocks of one reader, which fills them in
// their order, no reader can fill a slot with a later block before another
// has filled it with the one the caller waits for.
static_assert(SLOTS % READERS == 0);

enum class SlotState { Empty, Full, Failed };

struct Slot {
    std::optional<BlockBuffer> buffer;   // the block's bytes; none in a slot never used
    std::size_t count = 0;               // how many of them were read (Full)
    SlotState state = SlotState::Empty;  // Empty: free for the reader
};

// A buffer of at least capacity bytes: the spare one when it is large
// enough, else a new one.
BlockBuffer takeBuffer(SpareBlocks& spares, std::size_t slot, std::size_t capacity) {
    std::optional<BlockBuffer>& spare = spares.buffers[slot];
    if (spare && spare->capacity() >= capacity) {
        BlockBuffer taken = std::move(*spare);
        spare.reset();
        return taken;
    }
    spare.reset();  // too small: freed before the larger one is had
    return BlockBuffer(capacity);
}

void giveBufferBack(SpareBlocks& spares, std::size_t slot, std::optional<BlockBuffer>& buffer) {
    std::optional<BlockBuffer>& spare = spares.buffers[slot];
    if (buffer && (!spare || spare->capacity() < buffer->capacity())) {
        spare = std::move(buffer);
    }
    buffer.reset();
}

}  // namespace

struct ReadAhead::Reader {
    Reader(int readFrom, bool readOnce, int64_t wantedBytes, std::size_t bytesPerBlock,
           const BlockFilter& passedThrough, SpareBlocks& keptBuffers)
        : spares(keptBuffers),
          descriptor(readFrom),
          length(std::max<int64_t>(wantedBytes, 0)),
          blockBytes(bytesPerBlock),
          filter(passedThrough),
          start(lseek(readFrom, 0, SEEK_CUR)),
          letGo(readOnce),
          blocks((length + static_cast<int64_t>(blockBytes) - 1) /
                 static_cast<int64_t>(blockBytes)),
          readers(blocks > 2 ? READERS : 1) {
        // A source that fits in one block needs one buffer of its own size;
        // a longer one a whole block in each slot.
        const bool oneBlock = blocks <= 1;
        const std::size_t capacity = oneBlock ? static_cast<std::size_t>(length) : blockBytes;
        for (std::size_t i = 0; i < (oneBlock ? 1 : SLOTS); ++i) {
            slots[i].buffer = takeBuffer(spares, i, capacity);
        }
    }

    ~Reader() {
        for (std::size_t i = 0; i < SLOTS; ++i) {
            giveBufferBack(spares, i, slots[i].buffer);
        }
    }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    SpareBlocks& spares;           // where the buffers come from and go back to
    const int descriptor;          // the file read
    const int64_t length;          // how many bytes are wanted in all
    const std::size_t blockBytes;  // the size of a block
    const BlockFilter filter;      // what each byte passes through
    const off_t start;             // where in the file the first block begins
    // The file is read once: each block's pages are let go as soon as it is
    // read, so that the pages of a large spool are freed while the pass goes
    // on rather than all at its end.
    const bool letGo;
    std::atomic<bool> letGoRefused{false};  // the system refused to let pages go
    const int64_t blocks;                   // how many blocks length makes
    // Block k is read by reader k % readers: two readers, each reading and
    // shifting every other block, keep up with the writing of large files.
    const std::size_t readers;

    std::array<Slot, SLOTS> slots;  // block k goes through slot k % SLOTS

    // The handing-over side.
    int64_t handing = 0;              // the block handed over next
    std::optional<std::size_t> held;  // the slot the caller holds now
    int64_t handedSoFar = 0;          // bytes handed over
    bool handingEnded = false;        // the end (or an early end) was handed over

    std::mutex lock;                            // guards the slots' states and stop
    std::condition_variable changed;            // a slot changed its state, or stop was set
    bool stop = false;                          // the caller wants no more blocks
    std::array<HelperThread, READERS> threads;  // the reading threads, when they run

    // Reads block k into its slot, which must be Empty; false when nothing
    // more should be read (the read failed, or the file ended early).
    bool fill(int64_t k) {
        Slot& slot = slots[static_cast<std::size_t>(k) % SLOTS];
        const int64_t at = k * static_cast<int64_t>(blockBytes);
        const auto wanted =
            static_cast<std::size_t>(std::min(length - at, static_cast<int64_t>(blockBytes)));
        std::size_t got = 0;
        bool failed = false;
        while (got < wanted) {
            const ssize_t n =
                preadRetrying(descriptor, slot.buffer->data() + got, wanted - got,
                              start + static_cast<off_t>(at) + static_cast<off_t>(got));
            if (n < 0) {
                failed = got == 0;  // what came before the error is handed over
                break;
            }
            if (n == 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (got > 0 && filter.apply != nullptr) {
            auto* bytes = reinterpret_cast<unsigned char*>(slot.buffer->data());
            filter.apply(bytes, bytes, got, static_cast<std::size_t>(at), filter.context);
        }
        if (got > 0 && letGo && !letGoRefused.load(std::memory_order_relaxed) &&
            fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                      start + static_cast<off_t>(at), static_cast<off_t>(got)) != 0) {
            letGoRefused.store(true, std::memory_order_relaxed);
        }
        {
            const std::lock_guard<std::mutex> guard(lock);
            slot.count = got;
            slot.state = failed ? SlotState::Failed : SlotState::Full;
        }
        changed.notify_all();
        return !failed && got == wanted;
    }

    // A reading thread: fills the slot of each of its blocks as soon as that
    // slot is free, until the end or until stopped.
    void run(std::size_t first) {
        for (auto k = static_cast<int64_t>(first); k < blocks; k += static_cast<int64_t>(readers)) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] {
                    return stop ||
                           slots[static_cast<std::size_t>(k) % SLOTS].state == SlotState::Empty;
                });
                if (stop) {
                    return;
                }
            }
            if (!fill(k)) {
                return;
            }
        }
    }

    void startThreads() {
        for (std::size_t t = 0; t < readers; ++t) {
            (void)threads[t].start([this, t] { run(t); });
        }
    }

    void stopThreads() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::size_t t = 0; t < readers; ++t) {
            threads[t].join();
        }
    }

    std::string_view next() {
        if (held) {
            {
                const std::lock_guard<std::mutex> guard(lock);
                slots[*held].state = SlotState::Empty;
            }
            changed.notify_all();
            held.reset();
        }
        if (handingEnded || length <= 0) {
            return {};
        }
        const auto slotIndex = static_cast<std::size_t>(handing) % SLOTS;
        Slot& slot = slots[slotIndex];
        // A block whose reader could not be started is read here, now.
        if (!threads[static_cast<std::size_t>(handing) % readers].running()) {
            (void)fill(handing);
        }
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return slot.state != SlotState::Empty; });
        }
        if (slot.state == SlotState::Failed) {
            handingEnded = true;
            slot.state = SlotState::Empty;
            throw OperationFailure{};
        }
        held = slotIndex;
        ++handing;
        handedSoFar += static_cast<int64_t>(slot.count);
        handingEnded = handedSoFar >= length || slot.count < blockBytes;
        // The file stands after what was handed over, as one reader's would:
        // another program can see in /proc how far the pass has come.
        if (start >= 0) {
            (void)lseek(descriptor, start + static_cast<off_t>(handedSoFar), SEEK_SET);
        }
        return {slot.buffer->data(), slot.count};
    }
};

ReadAhead::ReadAhead(int fileNumber, int64_t length, std::size_t blockBytes,
                     const BlockFilter& filter, SpareBlocks& spares)
    : reader_(std::make_unique<Reader>(fileDescriptor(fileNumber), isPrivateCopy(fileNumber),
                                       length, std::max<std::size_t>(blockBytes, 1), filter,
                                       spares)) {
    // A source of one block is read when it is asked for: there is nothing
    // to overlap, and a thread would cost more than the block.
    if (length > static_cast<int64_t>(reader_->blockBytes)) {
        reader_->startThreads();
    }
}

ReadAhead::~ReadAhead() { reader_->stopThreads(); }

std::string_view ReadAhead::next() { return reader_->next(); }

}  // namespace quolt
