#include "engine/key_schedule.h"

namespace quolt {

KeySchedule deriveKeySchedule(std::string_view, int64_t) { return {}; }

}  // namespace quolt
