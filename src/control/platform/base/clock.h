// The time as the program measures it: for the progress line's rate and
// the pauses between its redraws.
#pragma once

namespace quolt {

// Seconds on a clock that only goes forward, from an arbitrary start.
double monotonicSeconds();

}  // namespace quolt
