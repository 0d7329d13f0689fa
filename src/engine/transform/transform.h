// The byte transform: every byte is shifted, modulo 256, by an amount that
// depends only on the schedule and the byte's 1-based position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "key_schedule.h"

namespace quolt {

enum class Direction { Scramble, Unscramble };

// The amount d a scramble adds at a position (exact, before reduction):
// -L + A - Q + R - S - M * K(J), with M = position mod 213 and J the key
// position ((position - 1) mod L) + 1.
int64_t shiftAmount(const KeySchedule& schedule, int64_t position);

// The position weight's period: M = position mod POSITION_WEIGHT_PERIOD.
constexpr int64_t POSITION_WEIGHT_PERIOD = 213;

// How many bytes past the end of a period a shift table repeats its start,
// so that this many bytes can be shifted from any offset without wrapping.
constexpr std::size_t SHIFT_RUN = 16384;

// The shifts one schedule applies in one direction, tabled over one period
// of lcm(213, L) positions: shifts[p] is the amount added, modulo 256, to the
// byte at 0-based file offset o whenever o mod period is p (and for p past
// the period, p - period).
struct ShiftTable {
    int64_t period = 1;                 // lcm(213, L)
    std::vector<unsigned char> shifts;  // period + SHIFT_RUN entries
};

ShiftTable makeShiftTable(const KeySchedule& schedule, Direction direction);

// Transforms count bytes in place; bytes[0] lies at the 0-based file offset
// firstOffset. One table for the single pass, two for the double pass.
void applyShifts(unsigned char* bytes, std::size_t count, int64_t firstOffset,
                 const ShiftTable& table);
void applyShifts(unsigned char* bytes, std::size_t count, int64_t firstOffset,
                 const ShiftTable& first, const ShiftTable& second);
// The same, writing the count bytes at `from` transformed to `to`.
void applyShifts(const unsigned char* from, unsigned char* to, std::size_t count,
                 int64_t firstOffset, const ShiftTable& table);
void applyShifts(const unsigned char* from, unsigned char* to, std::size_t count,
                 int64_t firstOffset, const ShiftTable& first, const ShiftTable& second);

// The first bytes of a file of fileLength bytes, given as start, as a pass
// in direction leaves them: with password alone, or with password and then
// second as the double pass's two schedules when second is not empty.
std::string transformedStart(std::string start, int64_t fileLength, std::string_view password,
                             Direction direction, std::string_view second = {});

}  // namespace quolt
