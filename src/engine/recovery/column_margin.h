// How far a column's best key byte stands out from the others, shared by
// the models that fit a key column by column.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace quolt {

// Every column's key byte must beat its second by this many nats.
constexpr double ACCEPTED_MARGIN = 12;

// The key byte (never 0) with the best of the scores (log-likelihoods of a
// column's bytes, one for every key byte), and its margin over the second,
// shrunk where the best does not stand far out of the others' spread or
// wins by little for the bytes it reads.
std::pair<unsigned, double> bestKeyByteAndMargin(const std::array<float, 256>& score,
                                                 std::size_t bytes);

// The same for an amount added to several key bytes together: any of 0 to
// 255 (those no password gives scored minus infinity).
std::pair<unsigned, double> bestAmountAndMargin(const std::array<float, 256>& score,
                                                std::size_t bytes);

}  // namespace quolt
