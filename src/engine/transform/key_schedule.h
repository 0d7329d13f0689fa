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
    int16_t keyLength = 0;                            // L: bytes of the password, 1 to 255
    int16_t firstCode = 0;                            // A: code of the first byte
    std::array<int16_t, MAX_KEY_LENGTH + 1> codes{};  // K(1..L); codes[0] unused
    int64_t weightedSum = 0;                          // S: sum of K(j) * j, mod 311
    int64_t lengthQuotient = 0;                       // R: floor(F / A); 0 when A is 0
    int64_t ruleValue = 0;                            // Q: rule table value, 0 to 198
};

// Derives the schedule of a password of 1 to 255 bytes for a source of
// fileLength bytes. Longer passwords use their first 255 bytes.
//
// The arithmetic is exact on 64-bit integers with floor division; the file
// length and the rule table's raw value are the only values rounded, each to
// the nearest single-precision real (ties to even), as the scrambler always
// held them. A division by zero gives the quotient 0.
KeySchedule deriveKeySchedule(std::string_view password, int64_t fileLength);

// The nearest single-precision real to value, ties to the even one (exact
// for magnitudes up to 2^24).
int64_t roundToSingle(int64_t value);

// floor(numerator / denominator), rounding towards minus infinity; 0 when
// the denominator is 0.
int64_t floorDivide(int64_t numerator, int64_t denominator);

// numerator - denominator * floor(numerator / denominator): 0 to
// denominator - 1 for a positive denominator.
int64_t floorModulo(int64_t numerator, int64_t denominator);

// The rule table's value before the sign, zero and modulo rules, already
// rounded to single precision (exposed for tests).
int64_t rawRuleValue(int64_t firstCode, int64_t keyLength, int64_t fileLength, int64_t weightedSum,
                     int64_t lengthQuotient);

// The sign, zero and modulo 199 rules applied to a raw rule value.
int64_t finishRuleValue(int64_t raw);

}  // namespace quolt
