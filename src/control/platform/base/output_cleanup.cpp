#include "output_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "descriptor_io.h"

namespace quolt {
namespace {

constexpr std::size_t NAME_CAPACITY = 512;
constexpr std::size_t NOTICE_CAPACITY = 256;

struct CleanupEntry {
    volatile sig_atomic_t set = 0;           // the entry names a file to remove
    int directoryFd = AT_FDCWD;              // the directory holding it
    std::array<char, NAME_CAPACITY> name{};  // its name there, NUL-ended
};

struct CleanupState {
    std::array<CleanupEntry, CLEANUP_SLOTS> entries{};
    volatile sig_atomic_t noticeLength = 0;      // bytes of notice in use
    std::array<char, NOTICE_CAPACITY> notice{};  // the line for standard error
};

CleanupState cleanup;

// Slots 0 and 1 are valid; for -1 or 2 the result is null and the callers do nothing.
CleanupEntry* slotEntry(int slot) {
    if (slot < 0 || slot >= CLEANUP_SLOTS) {
        return nullptr;
    }
    return &cleanup.entries[static_cast<std::size_t>(slot)];
}

}  // namespace

void registerOutputForRemoval(int slot, int directoryFd, std::string_view name) {
    CleanupEntry* entry = slotEntry(slot);
    if (entry == nullptr) {
        return;
    }
    // A handler sees the entry unset while it changes, and whole once set:
    // the fences keep the compiler from moving the writes across the flag.
    entry->set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (name.empty() || name.size() >= entry->name.size()) {
        return;
    }
    std::memcpy(entry->name.data(), name.data(), name.size());
    entry->name[name.size()] = '\0';
    entry->directoryFd = directoryFd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    entry->set = 1;
}

void unregisterOutput(int slot) {
    if (CleanupEntry* entry = slotEntry(slot)) {
        entry->set = 0;
    }
}

void setInterruptNotice(std::string_view line) {
    cleanup.noticeLength = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (line.size() >= cleanup.notice.size()) {
        return;
    }
    std::memcpy(cleanup.notice.data(), line.data(), line.size());
    cleanup.notice[line.size()] = '\n';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    cleanup.noticeLength = static_cast<sig_atomic_t>(line.size() + 1);
}

void removeRegisteredOutputs() {
    for (CleanupEntry& entry : cleanup.entries) {
        if (entry.set != 0) {
            std::atomic_signal_fence(std::memory_order_seq_cst);
            (void)unlinkat(entry.directoryFd, entry.name.data(), 0);
            entry.set = 0;
        }
    }
    if (cleanup.noticeLength > 0) {
        (void)writeAllTo(2, cleanup.notice.data(), static_cast<std::size_t>(cleanup.noticeLength));
        cleanup.noticeLength = 0;
    }
}

}  // namespace quolt
