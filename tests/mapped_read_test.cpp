// Large reads through a file mapping give the same bytes as read(), and a
// file cut short under the mapping fails the read instead of killing the
// program.
#include "mapped_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "files.h"
#include "support/test_support.h"

namespace quolt {
namespace {

TEST(MappedRead, CopiesFromTheCurrentPositionAndAdvancesIt) {
    test::ScratchDirectory scratch;
    const std::string bytes = test::everyByte(300001);
    test::writeFile("data.bin", bytes);
    const int fd = open("data.bin", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 4097, SEEK_SET), 4097);  // not on a page boundary
    std::string into(200000, '\0');
    EXPECT_EQ(readMapped(fd, into.size(), into.data()), std::optional<std::size_t>(200000));
    EXPECT_EQ(into, bytes.substr(4097, 200000));
    // Near the end only what remains; at the end nothing.
    EXPECT_EQ(readMapped(fd, into.size(), into.data()), std::optional<std::size_t>(95904));
    EXPECT_EQ(into.substr(0, 95904), bytes.substr(204097));
    EXPECT_EQ(readMapped(fd, into.size(), into.data()), std::optional<std::size_t>(0));
    close(fd);
    // Something that is no regular file is left to read().
    const int null = open("/dev/zero", O_RDONLY);
    EXPECT_EQ(readMapped(null, 10, into.data()), std::nullopt);
    close(null);
}

TEST(MappedRead, AFileCutShortUnderTheMappingFailsTheCopy) {
    test::ScratchDirectory scratch;
    test::writeFile("data.bin", std::string(1 << 16, 'x'));
    const int fd = open("data.bin", O_RDWR);
    ASSERT_GE(fd, 0);
    void* mapping = mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    std::string into(1 << 16, '\0');
    EXPECT_FALSE(copyFromMapping(into.data(), static_cast<const char*>(mapping), into.size()));
    munmap(mapping, 1 << 16);
    close(fd);
}

// A filter that adds the byte's position in the block, so that a piece
// handed over at the wrong place shows.
void addPosition(const unsigned char* from, unsigned char* to, std::size_t count, std::size_t at,
                 const void*) {
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = static_cast<unsigned char>(from[i] + (at + i) % 251);
    }
}

TEST(MappedRead, FilteredBlocksAreTheSameWhetherMappedOrRead) {
    test::ScratchDirectory scratch;
    const std::string bytes = test::everyByte(5 << 20);
    test::writeFile("data.bin", bytes);
    const BlockFilter filter{addPosition, nullptr};
    // Large blocks are mapped, small ones read; the last block is short.
    for (const int64_t blockSize : {int64_t{3} << 20, int64_t{1000}}) {
        openBinary(1, "DATA.BIN");
        std::string all;
        Text block;
        for (;;) {
            readBytesInto(1, blockSize, block, &filter);
            if (block.empty()) {
                break;
            }
            for (std::size_t i = 0; i < block.size(); ++i) {
                const std::size_t at = all.size() + i;
                const auto offsetInBlock = at % static_cast<std::size_t>(blockSize);
                const auto original = static_cast<unsigned char>(bytes[at]);
                ASSERT_EQ(static_cast<unsigned char>(block[i]),
                          static_cast<unsigned char>(original + offsetInBlock % 251))
                    << "block size " << blockSize << " byte " << at;
            }
            all += block;
        }
        closeFile(1);
        EXPECT_EQ(all.size(), bytes.size());
    }
}

}  // namespace
}  // namespace quolt
