// The key of a scrambled file from the sequence of its bytes, where their
// values alone do not tell it: a lane of binary records whose values are
// spread evenly (the low bytes of growing 32-bit offsets, of 16-bit sound
// samples) still follows its neighbours. Arithmetic modulo 256 keeps that
// exact for the low bytes of little-endian integers: the low byte of a sum
// or difference of integers is the sum or difference of their low bytes.
//
// So each byte is modelled by its residual: the byte minus a small integer
// combination of the bytes a stride s and 2s (3s) before it, modulo 256
// (first, second and third differences, and a running sum of a length and
// an offset), one combination and one histogram for each position modulo
// 8, all learned from the file. The constant c of the key schedule shifts
// every residual of a position class alike, so the model is blind to it as
// the histograms are. A key byte enters only the few residuals that touch
// its column, and the key is fitted column by column as the histogram
// model fits it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content_model.h"

namespace quolt {

// Completes a key the histogram model fitted in part: margins holds the
// margin of each of its columns; those below the accepted margin are
// untold. Tried only where most columns are told. The key is taken only
// when every column then beats its second by the accepted margin.
std::optional<ContentKey> completeByResiduals(std::string_view sample, const std::string& key,
                                              const std::vector<double>& margins);

// Whether the key (as fitted at its length) comes back as itself under the
// model of residuals, every column beyond doubt: the combinations learned
// from the residuals the key itself gives.
bool confirmedByResiduals(std::string_view sample, const std::string& key);

// Whether the sequence of one column of a result (the bytes at column,
// column + length, ...) is structured in a way a wrong key byte there would
// break, by at least bitsNeeded bits (and rateNeeded bits a byte where
// every residual tells): a lane of records whose values alone are spread
// evenly, which a slip of the password does not explain.
bool sequenceTellsColumn(std::string_view bytes, int length, std::size_t column, double rateNeeded,
                         double bitsNeeded);

// How many bits likelier the residuals of a result are when the bytes of
// one column are moved as another key byte there would move them than as
// they are, beyond five times the spread of what the other key bytes give
// (all wrong for one of the two), less what the choice of that key byte
// (and of combinations where too few residuals tell them) costs. Of a right
// password's column every other key byte breaks the sequence; a slipped
// column's bytes are mended by the right one. 0 where the bytes are too few
// to tell.
double columnRepairBits(std::string_view bytes, int length, std::size_t column);

}  // namespace quolt
