#include "read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// Blocks in flight: one being written, two being read and shifted.
constexpr std::size_t SLOTS = 3;

enum class SlotState { Empty, Full, Failed };

struct Slot {
    std::optional<BlockBuffer> buffer;   // the block's bytes; none in a slot never used
    std::size_t count = 0;               // how many of them were read (Full)
    SlotState state = SlotState::Empty;  // Empty: free for the reader
};

// The buffers of the pass before, kept for the next: a run over many files
// then allocates (and maps) none again. A pass takes them while it runs and
// gives them back at its end, so two at once never share one.
std::array<std::optional<BlockBuffer>, SLOTS> spareBuffers;

// A buffer of at least capacity bytes: the spare one when it is large
// enough, else a new one.
BlockBuffer takeBuffer(std::size_t slot, std::size_t capacity) {
    std::optional<BlockBuffer>& spare = spareBuffers[slot];
    if (spare && spare->capacity() >= capacity) {
        BlockBuffer taken = std::move(*spare);
        spare.reset();
        return taken;
    }
    spare.reset();  // too small: freed before the larger one is had
    return BlockBuffer(capacity);
}

void giveBufferBack(std::size_t slot, std::optional<BlockBuffer>& buffer) {
    std::optional<BlockBuffer>& spare = spareBuffers[slot];
    if (buffer && (!spare || spare->capacity() < buffer->capacity())) {
        spare = std::move(buffer);
    }
    buffer.reset();
}

}  // namespace

struct ReadAhead::Reader {
    Reader(int readFrom, bool readOnce, int64_t wantedBytes, std::size_t bytesPerBlock,
           const BlockFilter& passedThrough)
        : descriptor(readFrom),
          length(wantedBytes),
          blockBytes(bytesPerBlock),
          filter(passedThrough),
          letGoFrom(readOnce ? lseek(readFrom, 0, SEEK_CUR) : -1) {
        // A source that fits in one block needs one buffer of its own size;
        // a longer one a whole block in each slot.
        const bool oneBlock = length <= static_cast<int64_t>(blockBytes);
        const std::size_t capacity =
            oneBlock ? static_cast<std::size_t>(std::max<int64_t>(length, 0)) : blockBytes;
        for (std::size_t i = 0; i < (oneBlock ? 1 : SLOTS); ++i) {
            slots[i].buffer = takeBuffer(i, capacity);
        }
    }

    ~Reader() {
        for (std::size_t i = 0; i < SLOTS; ++i) {
            giveBufferBack(i, slots[i].buffer);
        }
    }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const int descriptor;          // the file read
    const int64_t length;          // how many bytes are wanted in all
    const std::size_t blockBytes;  // the size of a block
    const BlockFilter filter;      // what each byte passes through
    // Where the file read once was first read from, its blocks are let go
    // as soon as they are read, so that the pages of a large spool are freed
    // while the pass goes on rather than all at its end; -1 for a file
    // that is kept (or once the system refuses).
    off_t letGoFrom;

    std::array<Slot, SLOTS> slots;  // filled in turn, handed over in turn

    // The reading side; the thread's own while it runs.
    int64_t readSoFar = 0;    // bytes read into the slots
    std::size_t filling = 0;  // the slot read next

    // The handing-over side.
    std::size_t handing = 0;          // the slot handed over next
    std::optional<std::size_t> held;  // the slot the caller holds now
    int64_t handedSoFar = 0;          // bytes handed over
    bool handingEnded = false;        // the end (or an early end) was handed over

    std::mutex lock;                  // guards the slots' states and stop
    std::condition_variable changed;  // a slot changed its state, or stop was set
    bool stop = false;                // the caller wants no more blocks
    HelperThread thread;              // the reading thread, when one runs
    bool threaded = false;            // whether it was started

    // Reads the next block into its slot; false once there is nothing more
    // to read. The slot must be Empty.
    bool fillNext() {
        Slot& slot = slots[filling];
        const auto wanted = static_cast<std::size_t>(
            std::min<int64_t>(length - readSoFar, static_cast<int64_t>(blockBytes)));
        std::size_t got = 0;
        bool failed = false;
        while (got < wanted) {
            const ssize_t n = readRetrying(descriptor, slot.buffer->data() + got, wanted - got);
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
            filter.apply(bytes, bytes, got, static_cast<std::size_t>(readSoFar), filter.context);
        }
        if (got > 0 && letGoFrom >= 0 &&
            fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                      letGoFrom + static_cast<off_t>(readSoFar), static_cast<off_t>(got)) != 0) {
            letGoFrom = -1;
        }
        readSoFar += static_cast<int64_t>(got);
        const bool ended = failed || got < wanted || readSoFar >= length;
        filling = (filling + 1) % SLOTS;
        {
            const std::lock_guard<std::mutex> guard(lock);
            slot.count = got;
            slot.state = failed ? SlotState::Failed : SlotState::Full;
        }
        changed.notify_all();
        return !ended;
    }

    // The thread: fills each slot as soon as it is free, until the end or
    // until stopped.
    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard,
                             [&] { return stop || slots[filling].state == SlotState::Empty; });
                if (stop) {
                    return;
                }
            }
            if (!fillNext()) {
                return;
            }
        }
    }

    void startThread() {
        threaded = thread.start([this] { run(); });
    }

    void stopThread() {
        if (!threaded) {
            return;
        }
        {
            const std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        changed.notify_all();
        thread.join();
        threaded = false;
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
        Slot& slot = slots[handing];
        if (!threaded) {
            (void)fillNext();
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
        held = handing;
        handing = (handing + 1) % SLOTS;
        handedSoFar += static_cast<int64_t>(slot.count);
        handingEnded = handedSoFar >= length || slot.count < blockBytes;
        return {slot.buffer->data(), slot.count};
    }
};

ReadAhead::ReadAhead(int fileNumber, int64_t length, std::size_t blockBytes,
                     const BlockFilter& filter)
    : reader_(std::make_unique<Reader>(fileDescriptor(fileNumber), isPrivateCopy(fileNumber),
                                       length, std::max<std::size_t>(blockBytes, 1), filter)) {
    // A source of one block is read when it is asked for: there is nothing
    // to overlap, and a thread would cost more than the block.
    if (length > static_cast<int64_t>(reader_->blockBytes)) {
        reader_->startThread();
    }
}

ReadAhead::~ReadAhead() { reader_->stopThread(); }

std::string_view ReadAhead::next() { return reader_->next(); }

}  // namespace quolt
