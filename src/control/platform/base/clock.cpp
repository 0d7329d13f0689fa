/*
 * Turns the system's monotonic clock into fractional seconds.
 */
#include "clock.h"

#include <time.h>

namespace quolt {

double monotonicSeconds() {
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 500000000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace quolt
