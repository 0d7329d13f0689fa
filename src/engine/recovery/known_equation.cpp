#include "known_equation.h"

#include <bit>

#include "schedule_constant.h"

namespace quolt {

KnownEquation knownEquation(const KnownByte& byte) {
    KnownEquation e;
    e.position = byte.offset + 1;
    e.weight = static_cast<unsigned>(positionWeight(e.position));
    e.shift = e.weight == 0 ? BYTE_BITS : std::countr_zero(e.weight);
    e.inverse = e.weight == 0 ? 0 : inverseModulo256(e.weight >> e.shift);
    e.difference = (unsigned{byte.scrambled} - unsigned{byte.plain}) & 0xFFU;
    return e;
}

std::vector<KnownEquation> knownEquations(const std::vector<KnownByte>& known) {
    std::vector<KnownEquation> equations;
    equations.reserve(known.size());
    for (const KnownByte& byte : known) {
        equations.push_back(knownEquation(byte));
    }
    return equations;
}

double knownBits(const std::vector<KnownEquation>& equations) {
    double bits = 0;
    for (const KnownEquation& e : equations) {
        bits += e.shift == BYTE_BITS ? BYTE_BITS : BYTE_BITS - e.shift;
    }
    return bits;
}

}  // namespace quolt
