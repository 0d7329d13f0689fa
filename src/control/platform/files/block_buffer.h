// The buffer a pass moves its blocks through. It starts on a page boundary:
// the kernel's copies into and out of a buffer that does not start on a
// cache line run at about half speed on some processors, and a pass is
// little more than those two copies.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace quolt {

class BlockBuffer {
  public:
    // Raises std::bad_alloc when the memory cannot be had.
    explicit BlockBuffer(std::size_t capacity) : bytes_(allocate(capacity)), capacity_(capacity) {}

    char* data() const { return bytes_.get(); }
    std::size_t capacity() const { return capacity_; }

  private:
    static constexpr std::size_t ALIGNMENT = 4096;

    struct Release {
        void operator()(char* bytes) const { std::free(bytes); }
    };

    static char* allocate(std::size_t capacity) {
        // aligned_alloc wants a whole number of alignments.
        const std::size_t rounded =
            capacity == 0 ? ALIGNMENT : (capacity + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
        auto* bytes = static_cast<char*>(std::aligned_alloc(ALIGNMENT, rounded));
        if (bytes == nullptr) {
            throw std::bad_alloc{};
        }
        return bytes;
    }

    std::unique_ptr<char, Release> bytes_;  // the block's bytes, freed with the buffer
    std::size_t capacity_;                  // how many bytes the caller may use
};

}  // namespace quolt
