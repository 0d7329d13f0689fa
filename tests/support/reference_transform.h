// The transform one byte at a time, straight from its shift amount: the
// reference the tests hold the tabled passes to.
#pragma once

#include <cstdint>

#include "key_schedule.h"
#include "transform.h"

namespace quolt::test {

// The reference transform, one byte at a time (position 1-based).
inline unsigned char scrambleByte(const KeySchedule& schedule, int64_t position,
                                  unsigned char byte) {
    return static_cast<unsigned char>(
        floorModulo(int64_t{byte} + shiftAmount(schedule, position), 256));
}
inline unsigned char unscrambleByte(const KeySchedule& schedule, int64_t position,
                                    unsigned char byte) {
    return static_cast<unsigned char>(
        floorModulo(int64_t{byte} - shiftAmount(schedule, position), 256));
}

}  // namespace quolt::test
