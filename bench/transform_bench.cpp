// The byte transform alone, as the passes run it on their blocks: bytes per
// second for one password and for two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "key_schedule.h"
#include "transform.h"

namespace {

constexpr int64_t FILE_BYTES = 256 * 1024 * 1024;
// The passes transform their source in blocks of this size.
constexpr int64_t BLOCK_BYTES = int64_t{1} << 21;

void transformBlocks(benchmark::State& state, bool twoPasswords) {
    const auto passwordLength = static_cast<std::size_t>(state.range(0));
    const quolt::ShiftTable first = quolt::makeShiftTable(
        quolt::deriveKeySchedule(std::string(passwordLength, 'p'), FILE_BYTES),
        quolt::Direction::Scramble);
    const quolt::ShiftTable second = quolt::makeShiftTable(
        quolt::deriveKeySchedule(std::string(passwordLength + 1, 'q'), FILE_BYTES),
        quolt::Direction::Scramble);
    std::vector<unsigned char> block(static_cast<std::size_t>(BLOCK_BYTES), 'x');
    int64_t offset = 0;
    for (auto _ : state) {
        if (twoPasswords) {
            quolt::applyShifts(block.data(), block.size(), offset, first, second);
        } else {
            quolt::applyShifts(block.data(), block.size(), offset, first);
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
        offset += BLOCK_BYTES;
    }
    state.SetBytesProcessed(state.iterations() * BLOCK_BYTES);
}

void singlePassword(benchmark::State& state) { transformBlocks(state, false); }
void twoPasswords(benchmark::State& state) { transformBlocks(state, true); }

// Key lengths: the shortest, a typical one, and the longest period.
BENCHMARK(singlePassword)->Arg(1)->Arg(8)->Arg(254);
BENCHMARK(twoPasswords)->Arg(1)->Arg(8)->Arg(253);

}  // namespace
