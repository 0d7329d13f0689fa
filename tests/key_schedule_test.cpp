// The key schedule: worked examples, rule table edges and the rounding rules.
#include "key_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quolt {
namespace {

struct ScheduleCase {
    std::string password;
    int64_t fileLength;
    int16_t keyLength;
    int16_t firstCode;
    int64_t weightedSum;
    int64_t lengthQuotient;
    int64_t ruleValue;
};

std::string byteString(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) {
        s += static_cast<char>(static_cast<unsigned char>(c));
    }
    return s;
}

TEST(KeySchedule, DerivesTheWorkedExamplesAndRowEdges) {
    // clang-format off
    const std::vector<ScheduleCase> cases = {
        // Each pair of neighbouring first codes falls in neighbouring rows
        // (one-byte passwords, F = 1000).
        {byteString({10}), 1000, 1, 10, 10, 100, 5},     // row 1
        {byteString({11}), 1000, 1, 11, 11, 90, 16},     // row 2
        {byteString({30}), 1000, 1, 30, 30, 33, 35},
        {byteString({31}), 1000, 1, 31, 31, 32, 4},      // row 3
        {byteString({40}), 1000, 1, 40, 40, 25, 20},
        {byteString({41}), 1000, 1, 41, 41, 24, 45},     // row 4
        {byteString({50}), 1000, 1, 50, 50, 20, 54},
        {byteString({51}), 1000, 1, 51, 51, 19, 76},     // row 5, factor 5
        {byteString({60}), 1000, 1, 60, 60, 16, 90},     // row 5, factor 6
        {byteString({61}), 1000, 1, 61, 61, 16, 4},      // row 6
        {byteString({70}), 1000, 1, 70, 70, 14, 4},
        {byteString({71}), 1000, 1, 71, 71, 14, 13},     // row 7
        {byteString({80}), 1000, 1, 80, 80, 12, 12},
        {byteString({81}), 1000, 1, 81, 81, 12, 83},     // row 8: -91 by the sign rule
        {byteString({90}), 1000, 1, 90, 90, 11, 91},     // -100 gives 91
        {byteString({91}), 1000, 1, 91, 91, 10, 4},      // row 9
        {byteString({100}), 1000, 1, 100, 100, 10, 4},
        {byteString({101}), 1000, 1, 101, 101, 9, 1},    // row 10: 0, zero rule
        {byteString({110}), 1000, 1, 110, 110, 9, 1},
        {byteString({111}), 1000, 1, 111, 111, 9, 23},   // row 11
        {byteString({120}), 1000, 1, 120, 120, 8, 41},
        {byteString({121}), 1000, 1, 121, 121, 8, 1},    // row 12
        {byteString({200}), 100, 1, 200, 200, 0, 1},
        {byteString({201}), 100, 1, 201, 201, 0, 2},     // row 13: -3 gives 2
        // Row 5 above 2^24: 20,000,055 is held as 20,000,056.
        {"7", 4000000, 1, 55, 55, 72727, 158},
        // Row 8 with F = 10,000, A = 83, L = 7: floor(10,000 / -113) = -89 -> 81.
        {byteString({83, 1, 1, 1, 1, 1, 1}), 10000, 7, 83, 110, 120, 81},
        // Row 12 with F = 1, L = 3: floor(1 / -2) = -1 -> 0 -> 1.
        {byteString({130, 1, 1}), 1, 3, 130, 135, 0, 1},
        {"abc", 1000, 3, 97, 279, 10, 6},
        // Divisions by zero give 0: R = L in row 8, F = L in row 12, A = 0.
        {byteString({85, 1}), 200, 2, 85, 87, 2, 1},
        {byteString({130, 1, 1}), 3, 3, 130, 135, 0, 1},
        {byteString({0, 5}), 77, 2, 0, 10, 0, 38},
        // An empty source, by row.
        {byteString({5}), 0, 1, 5, 5, 0, 1},
        {byteString({65}), 0, 1, 65, 65, 0, 1},          // -1 -> 0 -> 1
        {byteString({65, 1}), 0, 2, 65, 67, 0, 1},       // -2 -> 1
        {byteString({85}), 0, 1, 85, 85, 0, 1},
        {byteString({130}), 0, 1, 130, 130, 0, 1},
        {byteString({210}), 0, 1, 210, 210, 0, 2},
        // The longest key with the largest codes: the sum 8,323,200 mod 311.
        {std::string(255, '\xff'), 1000, 255, 255, 218, 3, 1},
    };
    // clang-format on
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "first code " << c.firstCode << ", F " << c.fileLength);
        const KeySchedule s = deriveKeySchedule(c.password, c.fileLength);
        EXPECT_EQ(s.keyLength, c.keyLength);
        EXPECT_EQ(s.firstCode, c.firstCode);
        EXPECT_EQ(s.weightedSum, c.weightedSum);
        EXPECT_EQ(s.lengthQuotient, c.lengthQuotient);
        EXPECT_EQ(s.ruleValue, c.ruleValue);
        for (std::size_t j = 1; j <= c.password.size(); ++j) {
            EXPECT_EQ(s.codes[j], static_cast<unsigned char>(c.password[j - 1]));
        }
    }
}

TEST(KeySchedule, SignZeroAndModuloRules) {
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {-1, 1},
        {-3, 2},
        {-10, 9},
        {-89, 81},
        {-1000, 912 % 199},  // 912, not 913: 0.913 is held just below
        {0, 1},
        {199, 0},
        {200, 1},
        {398, 0},
        {5, 5},
    };
    for (const auto& [raw, finished] : cases) {
        EXPECT_EQ(finishRuleValue(raw), finished) << raw;
    }
}

TEST(KeySchedule, RoundsToSinglePrecisionWithTiesToEven) {
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {16777215, 16777215},
        {16777216, 16777216},
        {16777217, 16777216},  // tie, down to even
        {16777219, 16777220},  // tie, up to even
        {20000055, 20000056},
        {33554435, 33554436},
        {33554433, 33554432},
        {100663600, 100663600},
        {100663601, 100663600},
        {100663605, 100663608},
        {-16777217, -16777216},
        {-20000055, -20000056},
        {INT64_MAX, INT64_MAX - (int64_t{1} << 39) + 1},  // never past the largest int64
    };
    for (const auto& [value, rounded] : cases) {
        EXPECT_EQ(roundToSingle(value), rounded) << value;
    }
}

TEST(KeySchedule, LongFilesTakeTheirLengthInSinglePrecision) {
    // 16,777,217 bytes are held as 16,777,216: row 1 with L = 1 gives F itself.
    const KeySchedule s = deriveKeySchedule(byteString({1}), 16777217);
    EXPECT_EQ(s.lengthQuotient, 16777216);
    EXPECT_EQ(s.ruleValue, 16777216 % 199);
}

TEST(KeySchedule, FloorDivisionRoundsDownAndDivisionByZeroGivesZero) {
    EXPECT_EQ(floorDivide(10000, -113), -89);
    EXPECT_EQ(floorDivide(-7, 2), -4);
    EXPECT_EQ(floorDivide(7, 2), 3);
    EXPECT_EQ(floorDivide(5, 0), 0);
    EXPECT_EQ(floorModulo(-300, 256), 212);
    EXPECT_EQ(floorModulo(-1, 256), 255);
}

}  // namespace
}  // namespace quolt
