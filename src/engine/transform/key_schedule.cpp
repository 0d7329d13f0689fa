#include "key_schedule.h"

#include <algorithm>
#include <bit>

namespace quolt {
namespace {

// The sign rule multiplies by 0.913 as the scrambler held it in single
// precision: exactly SIGN_FACTOR_NUMERATOR / 2^SIGN_FACTOR_SHIFT.
constexpr int64_t SIGN_FACTOR_NUMERATOR = 7658799;
constexpr int SIGN_FACTOR_SHIFT = 23;

constexpr int64_t WEIGHTED_SUM_MODULUS = 311;
constexpr int64_t RULE_MODULUS = 199;

// Significant bits of a single-precision real.
constexpr int SINGLE_MANTISSA_BITS = 24;

// floor(0.913f * magnitude) for a magnitude >= 0, without overflowing: the
// product is split at the factor's binary point.
int64_t signFactorTimes(int64_t magnitude) {
    const int64_t high = magnitude >> SIGN_FACTOR_SHIFT;
    const int64_t low = magnitude & ((int64_t{1} << SIGN_FACTOR_SHIFT) - 1);
    return high * SIGN_FACTOR_NUMERATOR + ((low * SIGN_FACTOR_NUMERATOR) >> SIGN_FACTOR_SHIFT);
}

}  // namespace

int64_t roundToSingle(int64_t value) {
    const bool negative = value < 0;
    // The magnitude of INT64_MIN still fits an unsigned 64-bit number.
    uint64_t magnitude =
        negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const auto width = static_cast<int>(std::bit_width(magnitude));
    if (width > SINGLE_MANTISSA_BITS) {
        const int dropped = width - SINGLE_MANTISSA_BITS;
        const uint64_t unit = uint64_t{1} << dropped;
        const uint64_t rest = magnitude & (unit - 1);
        const uint64_t half = unit >> 1;
        magnitude -= rest;
        const bool odd = (magnitude & unit) != 0;
        if (rest > half || (rest == half && odd)) {
            magnitude += unit;
        }
        // Rounding up can reach 2^63, which no int64 holds; keep the largest.
        magnitude = std::min<uint64_t>(magnitude, uint64_t{INT64_MAX} - (unit - 1));
    }
    const auto rounded = static_cast<int64_t>(magnitude);
    return negative ? -rounded : rounded;
}

int64_t floorDivide(int64_t numerator, int64_t denominator) {
    if (denominator == 0) {
        return 0;
    }
    int64_t quotient = numerator / denominator;
    if (numerator % denominator != 0 && ((numerator < 0) != (denominator < 0))) {
        --quotient;
    }
    return quotient;
}

int64_t floorModulo(int64_t numerator, int64_t denominator) {
    return numerator - denominator * floorDivide(numerator, denominator);
}

int64_t rawRuleValue(int64_t a, int64_t l, int64_t f, int64_t s, int64_t r) {
    int64_t raw = 0;
    if (a <= 10) {
        raw = floorDivide(f, l);
    } else if (a <= 30) {
        raw = a + floorDivide(f, l);
    } else if (a <= 40) {
        raw = (floorDivide(f, l) - r) + s;
    } else if (a <= 50) {
        raw = (f - l) + a;
    } else if (a <= 60) {
        raw = floorDivide(a, 10) * floorDivide(f, l) + s;
    } else if (a <= 70) {
        raw = floorDivide(f, l) - l;
    } else if (a <= 80) {
        raw = floorDivide(f, a + l);
    } else if (a <= 90) {
        raw = floorDivide(f, l - r);
    } else if (a <= 100) {
        raw = 3 + l;
    } else if (a <= 110) {
        raw = floorDivide(l, a);
    } else if (a <= 120) {
        raw = a * 2;
    } else if (a <= 200) {
        raw = floorDivide(f, f - l);
    } else {
        raw = floorDivide(f, a + l) - 3;
    }
    return roundToSingle(raw);
}

int64_t finishRuleValue(int64_t raw) {
    int64_t q = raw;
    if (q < 0) {
        q = signFactorTimes(-q);
    }
    if (q == 0) {
        q = 1;
    }
    return floorModulo(q, RULE_MODULUS);
}

KeySchedule deriveKeySchedule(std::string_view password, int64_t fileLength) {
    KeySchedule schedule;
    const std::string_view key = password.substr(0, MAX_KEY_LENGTH);
    schedule.keyLength = static_cast<int16_t>(key.size());
    schedule.firstCode =
        key.empty() ? int16_t{0} : static_cast<int16_t>(static_cast<unsigned char>(key[0]));
    int64_t sum = 0;
    for (std::size_t j = 1; j <= key.size(); ++j) {
        const auto code = static_cast<unsigned char>(key[j - 1]);
        schedule.codes[j] = code;
        sum += int64_t{code} * static_cast<int64_t>(j);
    }
    schedule.weightedSum = floorModulo(sum, WEIGHTED_SUM_MODULUS);

    const int64_t f = roundToSingle(fileLength);
    const int64_t a = schedule.firstCode;
    const int64_t l = schedule.keyLength;
    schedule.lengthQuotient = floorDivide(f, a);
    schedule.ruleValue =
        finishRuleValue(rawRuleValue(a, l, f, schedule.weightedSum, schedule.lengthQuotient));
    return schedule;
}

}  // namespace quolt
