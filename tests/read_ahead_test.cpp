// Reading a file's blocks ahead on threads of their own: every byte once,
// in order, through the filter at its place in the file, whatever the block
// size; an early end and a failed read reach the caller; no signal is ever
// handled on the reading thread.
#include "read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "error_policy.h"
#include "files.h"
#include "support/test_support.h"

namespace quolt {
namespace {

// A filter that adds the byte's place in what was asked for, so that a
// block handed over at the wrong place, or shifted twice, shows.
void addPosition(const unsigned char* from, unsigned char* to, std::size_t count, std::size_t at,
                 const void*) {
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = static_cast<unsigned char>(from[i] + (at + i) % 251);
    }
}

std::string filtered(const std::string& bytes, std::size_t from) {
    std::string out = bytes.substr(from);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) + i % 251);
    }
    return out;
}

// The ids of this process's threads other than the calling one.
std::vector<std::string> otherThreads() {
    std::vector<std::string> others;
    DIR* tasks = opendir("/proc/self/task");
    EXPECT_NE(tasks, nullptr);
    while (const dirent* entry = tasks == nullptr ? nullptr : readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid != "." && tid != ".." && tid != std::to_string(gettid())) {
            others.push_back(tid);
        }
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return others;
}

struct OpenScratch {
    test::ScratchDirectory scratch;
    ~OpenScratch() { closeAllFiles(); }
};

TEST(ReadAhead, EveryByteOnceInOrderThroughTheFilterWhateverTheBlockSize) {
    const std::string bytes = test::everyByte((5 << 20) + 333);
    struct Case {
        std::size_t blockBytes;
        std::size_t startAt;  // bytes read before the read-ahead starts
    };
    for (const Case c : {Case{1 << 20, 0}, Case{1000, 0}, Case{(5 << 20) + 333, 0},
                         Case{1 << 19, 77}, Case{1, (5 << 20) + 300}}) {
        OpenScratch open;
        test::writeFile("data.bin", bytes);
        openBinary(1, spellingOf("DATA.BIN"));
        if (c.startAt > 0) {
            ASSERT_EQ(readBytes(1, static_cast<int64_t>(c.startAt)).size(), c.startAt);
        }
        const auto length = static_cast<int64_t>(bytes.size() - c.startAt);
        std::string all;
        {
            SpareBlocks spares;
            ReadAhead blocks(1, length, c.blockBytes, BlockFilter{addPosition, nullptr}, spares);
            for (std::string_view block = blocks.next(); !block.empty(); block = blocks.next()) {
                const std::size_t expected =
                    std::min(c.blockBytes, static_cast<std::size_t>(length) - all.size());
                ASSERT_EQ(block.size(), expected) << "block size " << c.blockBytes;
                all += block;
            }
            EXPECT_EQ(blocks.next(), "");  // and stays at the end
        }
        EXPECT_TRUE(all == filtered(bytes, c.startAt)) << "block size " << c.blockBytes;
    }
}

TEST(ReadAhead, AFileThatEndsEarlyGivesAShortLastBlock) {
    OpenScratch open;
    test::writeFile("data.bin", std::string(2500, 'x'));
    openBinary(1, spellingOf("DATA.BIN"));
    SpareBlocks spares;
    ReadAhead blocks(1, 4000, 1000, BlockFilter{}, spares);
    EXPECT_EQ(blocks.next().size(), 1000u);
    EXPECT_EQ(blocks.next().size(), 1000u);
    EXPECT_EQ(blocks.next().size(), 500u);
    EXPECT_EQ(blocks.next(), "");
}

// The buffers a pass gives back are the next pass's: a run over many small
// files allocates them once. A buffer freed instead would go to the one
// allocated between the passes.
TEST(ReadAhead, APassTakesTheBuffersThePassBeforeGaveBack) {
    OpenScratch open;
    test::writeFile("first.bin", std::string(3000, 'a'));
    test::writeFile("second.bin", std::string(2000, 'b'));
    SpareBlocks spares;
    openBinary(1, spellingOf("FIRST.BIN"));
    const char* firstBuffer = nullptr;
    {
        ReadAhead blocks(1, 3000, 1 << 20, BlockFilter{}, spares);
        firstBuffer = blocks.next().data();
    }
    closeFile(1);
    const BlockBuffer between(3000);
    openBinary(1, spellingOf("SECOND.BIN"));
    ReadAhead blocks(1, 2000, 1 << 20, BlockFilter{}, spares);
    const std::string_view block = blocks.next();
    EXPECT_EQ(block, std::string(2000, 'b'));
    EXPECT_EQ(block.data(), firstBuffer);
    EXPECT_NE(between.data(), firstBuffer);
}

TEST(ReadAhead, AFailedReadFailsTheBlock) {
    OpenScratch open;
    // A directory opened for reading refuses read().
    adoptInputDescriptor(1, ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    SpareBlocks spares;
    ReadAhead blocks(1, 4000, 1000, BlockFilter{}, spares);
    EXPECT_FALSE(stepCompleted([&] { (void)blocks.next(); }));
}

TEST(ReadAhead, LeftBeforeTheEndItStopsItsThread) {
    OpenScratch open;
    test::writeFile("data.bin", test::everyByte(1 << 20));
    openBinary(1, spellingOf("DATA.BIN"));
    for (int round = 0; round < 50; ++round) {
        SpareBlocks spares;
        ReadAhead blocks(1, 1 << 20, 1000, BlockFilter{}, spares);
        (void)blocks.next();
    }
    // Left running, the threads would still be here. A joined thread may
    // still stand in /proc for a moment after the join returns, until the
    // kernel has reaped it: so the test waits for them to go, with a
    // deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!otherThreads().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(otherThreads().size(), 0u);
}

// A private copy (a spooled stream) gives up the pages of each block once it
// is read; any other file is left exactly as it was.
TEST(ReadAhead, OnlyAPrivateCopyGivesUpWhatHasBeenRead) {
    const std::string bytes = test::everyByte((4 << 20) + 4321);
    for (const bool privateCopy : {true, false}) {
        SCOPED_TRACE(privateCopy);
        OpenScratch open;
        test::writeFile("data.bin", bytes);
        const int fd = ::open("data.bin", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const bool punches =
            fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 0) == 0 || errno == EINVAL;
        adoptInputDescriptor(1, fd, privateCopy);
        std::string all;
        {
            SpareBlocks spares;
            ReadAhead blocks(1, static_cast<int64_t>(bytes.size()), 1 << 20, BlockFilter{}, spares);
            for (std::string_view block = blocks.next(); !block.empty(); block = blocks.next()) {
                all += block;
            }
        }
        EXPECT_TRUE(all == bytes);
        struct stat info {};
        ASSERT_EQ(fstat(fileDescriptor(1), &info), 0);
        EXPECT_EQ(info.st_size, static_cast<off_t>(bytes.size()));
        if (privateCopy && punches) {
            // At most the partly used block at the end is still held.
            EXPECT_LT(info.st_blocks * 512, 1 << 16);
        }
        if (!privateCopy) {
            EXPECT_TRUE(test::readFile("data.bin") == bytes);
        }
    }
}

// The signals blocked in thread tid, from its status in /proc.
uint64_t blockedSignals(const std::string& tid) {
    std::ifstream status("/proc/self/task/" + tid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) == 0) {
            return std::stoull(line.substr(7), nullptr, 16);
        }
    }
    return 0;
}

TEST(ReadAhead, NoSignalIsHandledOnAReadingThread) {
    OpenScratch open;
    test::writeFile("data.bin", test::everyByte(1 << 20));
    openBinary(1, spellingOf("DATA.BIN"));
    SpareBlocks spares;
    ReadAhead blocks(1, 1 << 20, 1000, BlockFilter{}, spares);  // waits with its slots full
    const std::vector<std::string> others = otherThreads();
    ASSERT_FALSE(others.empty());
    for (const std::string& tid : others) {
        const uint64_t blocked = blockedSignals(tid);
        for (const int n : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGWINCH, SIGTSTP,
                            SIGCONT, SIGPIPE, SIGXFSZ}) {
            EXPECT_NE(blocked & (uint64_t{1} << (n - 1)), 0u) << "signal " << n;
        }
    }
}

}  // namespace
}  // namespace quolt
