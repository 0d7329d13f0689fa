#include "engine/transform.h"

namespace quolt {

unsigned char scrambleByte(const KeySchedule&, int64_t, unsigned char byte) { return byte; }
unsigned char unscrambleByte(const KeySchedule&, int64_t, unsigned char byte) { return byte; }

}  // namespace quolt
