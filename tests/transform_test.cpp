// The byte transform: the reference byte-at-a-time form and the tabled form
// the passes use.
#include "transform.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "support/engine_jobs.h"
#include "support/reference_transform.h"
#include "support/test_support.h"

namespace quolt {
namespace {

TEST(Transform, ShiftsByTheWorkedAmount) {
    // "A" for ten bytes: L 1, A 65, S 65, R 0, Q 9 (row 6: 10 - 1), so a
    // scramble adds -10 - 65 * M.
    const KeySchedule s = deriveKeySchedule("A", 10);
    ASSERT_EQ(s.ruleValue, 9);
    EXPECT_EQ(test::scrambleByte(s, 1, 120), 45);     // 120 - 75
    EXPECT_EQ(test::scrambleByte(s, 213, 120), 110);  // M = 0
    EXPECT_EQ(test::scrambleByte(s, 214, 120), 45);   // M = 1 again
    EXPECT_EQ(test::scrambleByte(s, 2, 0), (256 - 140 % 256) % 256);
    EXPECT_EQ(test::unscrambleByte(s, 1, 45), 120);
    // With "abc" the key cycles independently of M: 213 has M = 0, 214 uses
    // K(1) with M = 1, 216 uses K(3) with M = 3.
    const KeySchedule abc = deriveKeySchedule("abc", 1000);
    const int64_t constant = shiftAmount(abc, 213);
    EXPECT_EQ(shiftAmount(abc, 426), constant);
    EXPECT_EQ(shiftAmount(abc, 214), constant - 'a');
    EXPECT_EQ(shiftAmount(abc, 216), constant - 3 * 'c');
}

// Bytes worked out by hand, not by the transform itself. "Sabcdef" over
// 10,000 bytes: L = 7, A = 83, K = 83 97 98 99 100 101 102;
// S = (83 + 2*97 + 3*98 + 4*99 + 5*100 + 6*101 + 7*102) mod 311 = 2787 mod 311 = 299;
// R = floor(10,000 / 83) = 120; row 8: floor(10,000 / (7 - 120)) = -89, which
// the sign rule makes floor(0.913 * 89) = 81, so Q = 81.
// A scramble is then B - 7 + 83 - 81 + 120 - 299 - M * K(J) = B - 184 - M * K(J).
struct KnownByte {
    int64_t position;
    unsigned char plain;
    unsigned char scrambled;
};
// clang-format off
const std::vector<KnownByte> SABCDEF_BYTES = {
    {1,   120, 109},  // J 1, M 1:   120 - 184 - 83      = -147 -> 109
    {1,   0,   245},  //             0 - 184 - 83        = -267 -> 245
    {7,   120, 246},  // J 7, M 7:   120 - 184 - 7 * 102 = -778 -> 246
    {8,   120, 40},   // J 1, M 8:   120 - 184 - 8 * 83  = -728 -> 40
    {213, 120, 192},  // J 3, M 0:   120 - 184           = -64  -> 192
    {214, 120, 93},   // J 4, M 1:   120 - 184 - 99      = -163 -> 93
    {214, 255, 228},  //             255 - 184 - 99      = -28  -> 228
};
// clang-format on

TEST(Transform, GivesTheBytesWorkedOutByHand) {
    const KeySchedule s = deriveKeySchedule("Sabcdef", 10000);
    ASSERT_EQ(s.weightedSum, 299);
    ASSERT_EQ(s.lengthQuotient, 120);
    ASSERT_EQ(s.ruleValue, 81);
    const ShiftTable scramble = makeShiftTable(s, Direction::Scramble);
    const ShiftTable unscramble = makeShiftTable(s, Direction::Unscramble);
    for (const KnownByte& known : SABCDEF_BYTES) {
        SCOPED_TRACE(known.position);
        EXPECT_EQ(test::scrambleByte(s, known.position, known.plain), known.scrambled);
        EXPECT_EQ(test::unscrambleByte(s, known.position, known.scrambled), known.plain);
        // The tables the passes use, at the same position (offsets count from 0).
        unsigned char byte = known.plain;
        applyShifts(&byte, 1, known.position - 1, scramble);
        EXPECT_EQ(byte, known.scrambled);
        applyShifts(&byte, 1, known.position - 1, unscramble);
        EXPECT_EQ(byte, known.plain);
    }
}

TEST(Transform, UnscrambleRestoresEveryByteAtEveryKindOfPosition) {
    struct Case {
        std::string password;
        int64_t fileLength;
    };
    const std::vector<Case> cases = {
        {"k", 500},
        {"abc", 70000},
        {std::string(255, '\xff'), 16777215},
        // First byte 1: R equals F, so X passes 2^24 on long files; exact
        // mixing still restores every byte.
        {"\x01pw", 40000000},
        {std::string(1, '\0'), 12},
    };
    for (const Case& c : cases) {
        const KeySchedule s = deriveKeySchedule(c.password, c.fileLength);
        const int64_t l = s.keyLength;
        std::vector<int64_t> positions = {1,   2,   l,   l + 1,   2 * l,       212,
                                          213, 214, 426, 213 * l, 213 * l + 1, c.fileLength};
        for (int64_t position : positions) {
            if (position < 1) {
                continue;
            }
            for (int b = 0; b < 256; ++b) {
                const auto byte = static_cast<unsigned char>(b);
                const unsigned char scrambled = test::scrambleByte(s, position, byte);
                ASSERT_EQ(test::unscrambleByte(s, position, scrambled), byte)
                    << c.password.size() << "-byte key, position " << position;
            }
        }
    }
    // Scrambling is not its own inverse.
    const KeySchedule s = deriveKeySchedule("abc", 1000);
    EXPECT_NE(test::scrambleByte(s, 5, test::scrambleByte(s, 5, 'x')), 'x');
}

// The tabled transform of count bytes from a file offset, against the
// reference applied one byte at a time.
void expectTableMatchesReference(const std::vector<KeySchedule>& schedules, Direction direction,
                                 int64_t firstOffset, std::size_t count) {
    std::vector<unsigned char> bytes(count);
    std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(firstOffset));
    std::vector<unsigned char> expected = bytes;
    for (std::size_t k = 0; k < count; ++k) {
        const int64_t position = firstOffset + static_cast<int64_t>(k) + 1;
        for (const KeySchedule& s : schedules) {
            expected[k] = direction == Direction::Scramble
                              ? test::scrambleByte(s, position, expected[k])
                              : test::unscrambleByte(s, position, expected[k]);
        }
    }
    if (schedules.size() == 1) {
        applyShifts(bytes.data(), count, firstOffset, makeShiftTable(schedules[0], direction));
    } else {
        applyShifts(bytes.data(), count, firstOffset, makeShiftTable(schedules[0], direction),
                    makeShiftTable(schedules[1], direction));
    }
    ASSERT_EQ(bytes, expected) << schedules.size() << " schedule(s), offset " << firstOffset;
}

TEST(Transform, TablesGiveTheReferenceBytes) {
    const KeySchedule one = deriveKeySchedule("Q", 123456);
    const KeySchedule two = deriveKeySchedule("mopel", 123456);
    const KeySchedule longest = deriveKeySchedule(std::string(254, 'z'), 123456);
    const KeySchedule wide = deriveKeySchedule("\x01wide", 30000000);
    const std::size_t severalRuns = 3 * SHIFT_RUN + 7;
    for (Direction d : {Direction::Scramble, Direction::Unscramble}) {
        for (const auto& schedules : std::vector<std::vector<KeySchedule>>{
                 {one}, {two}, {longest}, {wide}, {two, longest}, {one, two}}) {
            for (int64_t offset : {int64_t{0}, int64_t{212}, int64_t{54101}, int64_t{29999000}}) {
                expectTableMatchesReference(schedules, d, offset, severalRuns);
            }
        }
    }
}

TEST(Transform, DoubleTablesObeyTheExchangeAndCompositionIdentities) {
    const KeySchedule p = deriveKeySchedule("dune", 5000);
    const KeySchedule q = deriveKeySchedule("mopel", 5000);
    const std::vector<unsigned char> source(5000, 'x');
    auto run = [&](std::vector<unsigned char> bytes, const ShiftTable& a, const ShiftTable& b) {
        applyShifts(bytes.data(), bytes.size(), 0, a, b);
        return bytes;
    };
    const ShiftTable ps = makeShiftTable(p, Direction::Scramble);
    const ShiftTable qs = makeShiftTable(q, Direction::Scramble);
    const ShiftTable pu = makeShiftTable(p, Direction::Unscramble);
    const ShiftTable qu = makeShiftTable(q, Direction::Unscramble);
    const auto scrambled = run(source, ps, qs);
    EXPECT_EQ(run(source, qs, ps), scrambled);
    EXPECT_EQ(run(scrambled, pu, qu), source);
    EXPECT_EQ(run(scrambled, qu, pu), source);
    std::vector<unsigned char> twice = source;
    applyShifts(twice.data(), twice.size(), 0, ps);
    applyShifts(twice.data(), twice.size(), 0, qs);
    EXPECT_EQ(twice, scrambled);
}

// The start of a file, transformed on its own, is what the reference makes
// of those bytes of the whole file: the schedule takes the whole length.
TEST(Transform, AFilesStartIsTransformedAsInTheWholeFile) {
    const std::string file = test::everyByte(70000);
    const std::size_t startBytes = 33;
    for (const Direction d : {Direction::Scramble, Direction::Unscramble}) {
        for (const std::string second : {"", "dune"}) {
            SCOPED_TRACE(second);
            EXPECT_EQ(transformedStart(file.substr(0, startBytes),
                                       static_cast<int64_t>(file.size()), "mopel", d, second),
                      test::referenceTransform(file, d, "mopel", second).substr(0, startBytes));
        }
    }
}

}  // namespace
}  // namespace quolt
