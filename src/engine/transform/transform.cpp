#include "transform.h"

#include <algorithm>
#include <numeric>

namespace quolt {
namespace {

constexpr int64_t BYTE_MODULUS = 256;

unsigned char reduceToByte(int64_t x) {
    return static_cast<unsigned char>(floorModulo(x, BYTE_MODULUS));
}

// Where in a table the shift of a 0-based file offset stands.
int64_t tableOffset(int64_t fileOffset, const ShiftTable& table) {
    return fileOffset % table.period;
}

}  // namespace

int64_t shiftAmount(const KeySchedule& s, int64_t position) {
    const int64_t l = s.keyLength;
    // An empty key (never derived by the passes) contributes no key code.
    const int64_t j = l > 0 ? floorModulo(position - 1, l) + 1 : 0;
    const int64_t m = floorModulo(position, POSITION_WEIGHT_PERIOD);
    const int64_t k = s.codes[static_cast<std::size_t>(j)];
    return ((((-l + s.firstCode) - s.ruleValue) + s.lengthQuotient) - s.weightedSum) - m * k;
}

ShiftTable makeShiftTable(const KeySchedule& schedule, Direction direction) {
    ShiftTable table;
    table.period =
        std::lcm(POSITION_WEIGHT_PERIOD, int64_t{std::max<int16_t>(schedule.keyLength, 1)});
    const auto periodEntries = static_cast<std::size_t>(table.period);
    table.shifts.resize(periodEntries + SHIFT_RUN);
    // shiftAmount at positions 1, 2, ... with its two moduli counted along
    // rather than divided out: the table is made afresh for every file.
    const int64_t l = schedule.keyLength;
    const int64_t constant = shiftAmount(schedule, POSITION_WEIGHT_PERIOD);  // m is 0 there
    int64_t j = 0;                                                           // (position - 1) mod l
    int64_t m = 1;  // position mod POSITION_WEIGHT_PERIOD
    for (std::size_t p = 0; p < periodEntries; ++p) {
        const int64_t k = schedule.codes[static_cast<std::size_t>(l > 0 ? j + 1 : 0)];
        const int64_t d = constant - m * k;
        table.shifts[p] = reduceToByte(direction == Direction::Scramble ? d : -d);
        j = j + 1 == l ? 0 : j + 1;
        m = m + 1 == POSITION_WEIGHT_PERIOD ? 0 : m + 1;
    }
    // The period's start repeated after it, in copies that double.
    for (std::size_t p = periodEntries; p < table.shifts.size();) {
        const std::size_t n = std::min(p, table.shifts.size() - p);
        std::copy_n(table.shifts.begin(), n, table.shifts.begin() + static_cast<std::ptrdiff_t>(p));
        p += n;
    }
    return table;
}

void applyShifts(const unsigned char* from, unsigned char* to, std::size_t count,
                 int64_t firstOffset, const ShiftTable& table) {
    int64_t at = tableOffset(firstOffset, table);
    while (count > 0) {
        const std::size_t run = std::min(count, SHIFT_RUN);
        const unsigned char* shift = table.shifts.data() + at;
        for (std::size_t k = 0; k < run; ++k) {
            to[k] = static_cast<unsigned char>(from[k] + shift[k]);
        }
        from += run;
        to += run;
        count -= run;
        at = (at + static_cast<int64_t>(run)) % table.period;
    }
}

void applyShifts(const unsigned char* from, unsigned char* to, std::size_t count,
                 int64_t firstOffset, const ShiftTable& first, const ShiftTable& second) {
    int64_t at1 = tableOffset(firstOffset, first);
    int64_t at2 = tableOffset(firstOffset, second);
    while (count > 0) {
        const std::size_t run = std::min(count, SHIFT_RUN);
        const unsigned char* shift1 = first.shifts.data() + at1;
        const unsigned char* shift2 = second.shifts.data() + at2;
        for (std::size_t k = 0; k < run; ++k) {
            to[k] = static_cast<unsigned char>(from[k] + shift1[k] + shift2[k]);
        }
        from += run;
        to += run;
        count -= run;
        at1 = (at1 + static_cast<int64_t>(run)) % first.period;
        at2 = (at2 + static_cast<int64_t>(run)) % second.period;
    }
}

void applyShifts(unsigned char* bytes, std::size_t count, int64_t firstOffset,
                 const ShiftTable& table) {
    applyShifts(bytes, bytes, count, firstOffset, table);
}

void applyShifts(unsigned char* bytes, std::size_t count, int64_t firstOffset,
                 const ShiftTable& first, const ShiftTable& second) {
    applyShifts(bytes, bytes, count, firstOffset, first, second);
}

std::string transformedStart(std::string start, int64_t fileLength, std::string_view password,
                             Direction direction, std::string_view second) {
    auto* bytes = reinterpret_cast<unsigned char*>(start.data());
    const ShiftTable first = makeShiftTable(deriveKeySchedule(password, fileLength), direction);
    if (second.empty()) {
        applyShifts(bytes, start.size(), 0, first);
    } else {
        applyShifts(bytes, start.size(), 0, first,
                    makeShiftTable(deriveKeySchedule(second, fileLength), direction));
    }
    return start;
}

}  // namespace quolt
