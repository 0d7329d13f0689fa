// For any passwords and data, unscrambling what was scrambled gives the data
// back, in the single and the double form, and the tabled block transform
// gives the same bytes as the byte-at-a-time reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "key_schedule.h"
#include "transform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quolt;
    // Layout: two length bytes for the passwords, a file-length hint, then
    // the passwords and the data.
    if (size < 5) {
        return 0;
    }
    const std::size_t length1 = 1 + data[0] % 40;
    const std::size_t length2 = 1 + data[1] % 40;
    // The schedule depends on the file's length; let far larger lengths
    // (past 2^24) reach it through an offset added to the data's positions.
    const int64_t offset = static_cast<int64_t>(data[2]) * 70001 + data[3];
    const uint8_t* rest = data + 4;
    std::size_t restSize = size - 4;
    if (restSize < length1 + length2) {
        return 0;
    }
    const std::string_view password1(reinterpret_cast<const char*>(rest), length1);
    const std::string_view password2(reinterpret_cast<const char*>(rest + length1), length2);
    rest += length1 + length2;
    restSize -= length1 + length2;
    const std::vector<unsigned char> original(rest, rest + restSize);
    const int64_t fileLength = offset + static_cast<int64_t>(original.size());

    const KeySchedule first = deriveKeySchedule(password1, fileLength);
    const KeySchedule second = deriveKeySchedule(password2, fileLength);
    if (first.ruleValue < 0 || first.ruleValue > 198 || first.weightedSum < 0 ||
        first.weightedSum > 310) {
        std::abort();
    }

    std::vector<unsigned char> bytes = original;
    const ShiftTable scramble1 = makeShiftTable(first, Direction::Scramble);
    const ShiftTable scramble2 = makeShiftTable(second, Direction::Scramble);
    applyShifts(bytes.data(), bytes.size(), offset, scramble1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int64_t position = offset + static_cast<int64_t>(i) + 1;
        // The byte shifted by its amount alone, modulo 256.
        const int64_t shift = shiftAmount(first, position);
        if (bytes[i] != static_cast<unsigned char>(floorModulo(original[i] + shift, 256)) ||
            static_cast<unsigned char>(floorModulo(bytes[i] - shift, 256)) != original[i]) {
            std::abort();
        }
    }
    applyShifts(bytes.data(), bytes.size(), offset, makeShiftTable(first, Direction::Unscramble));
    if (bytes != original) {
        std::abort();
    }
    applyShifts(bytes.data(), bytes.size(), offset, scramble1, scramble2);
    applyShifts(bytes.data(), bytes.size(), offset, makeShiftTable(second, Direction::Unscramble),
                makeShiftTable(first, Direction::Unscramble));
    if (bytes != original) {
        std::abort();
    }
    return 0;
}
