// The byte transform: every byte is shifted, modulo 256, by an amount that
// depends only on the schedule and the byte's 1-based position.
#pragma once

#include <cstdint>

#include "engine/key_schedule.h"

namespace quolt {

unsigned char scrambleByte(const KeySchedule& schedule, int64_t position, unsigned char byte);
unsigned char unscrambleByte(const KeySchedule& schedule, int64_t position, unsigned char byte);

}  // namespace quolt
