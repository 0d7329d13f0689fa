// The key schedule: the values one password and the source length give to
// the byte transform.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quolt {

// The longest password a schedule holds (the longest line a prompt takes).
constexpr int MAX_KEY_LENGTH = 255;

struct KeySchedule {
    int16_t keyLength = 0;                   // L: bytes of the password, 1 to 255
    int16_t firstCode = 0;                   // A: code of the first byte
    std::array<int16_t, MAX_KEY_LENGTH + 1> codes{};  // K(1..L); codes[0] unused
    int64_t weightedSum = 0;                 // S: sum of K(j) * j, mod 311
    int64_t lengthQuotient = 0;              // R: floor(F / A); 0 when A is 0
    int64_t ruleValue = 0;                   // Q: rule table value, 0 to 198
};

// Derives the schedule of a password of 1 to 255 bytes for a source of
// fileLength bytes. Longer passwords use their first 255 bytes.
KeySchedule deriveKeySchedule(std::string_view password, int64_t fileLength);

}  // namespace quolt
