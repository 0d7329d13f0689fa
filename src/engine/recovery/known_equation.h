// A known byte as an equation on the key: at a 1-based position I a
// scramble adds c - M * K(J) with M = I mod 213, so the scrambled byte less
// the original's is c - M * K(J) modulo 256. Where M = 2^t * m (m odd) it
// fixes the lowest 8 - t bits of K(J) for each c; where M is 0, c alone.
#pragma once

#include <cstdint>
#include <vector>

#include "recovery_types.h"

namespace quolt {

constexpr int BYTE_BITS = 8;
constexpr unsigned CONSTANTS = 256;  // the values of c

struct KnownEquation {
    int64_t position = 0;     // 1-based
    unsigned weight = 0;      // M
    int shift = 0;            // t: the power of two in M; 8 when M is 0
    unsigned inverse = 0;     // of M's odd part, modulo 256 (0 when M is 0)
    unsigned difference = 0;  // scrambled minus original, modulo 256
};

KnownEquation knownEquation(const KnownByte& byte);

std::vector<KnownEquation> knownEquations(const std::vector<KnownByte>& known);

// The bits of the key and the constant the equations fix between them, as
// if no two of them overlapped: 8 - t each, 8 where M is 0. A random file
// fits a password of L characters by chance about once in 2^(bits - 8 L).
double knownBits(const std::vector<KnownEquation>& equations);

}  // namespace quolt
