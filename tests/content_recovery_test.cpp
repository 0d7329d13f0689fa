// Recovery from a file's own content: files of many kinds, made here, each
// scrambled and searched from its bytes alone; every password found must
// unscramble the file exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_model.h"
#include "schedule_constant.h"
#include "support/file_kinds.h"
#include "support/sample_files.h"
#include "text_recovery.h"

namespace quolt {
namespace {

struct KindCase {
    const char* kind;
    test::KindMaker make;
    std::size_t bytes;
    std::size_t passwordLength;
};

TEST(ContentRecovery, FindsThePasswordOfFilesOfManyKinds) {
    using namespace test::kinds;
    // clang-format off
    const KindCase cases[] = {
        {"csv", csv, 4096, 5},           {"csv", csv, 16384, 1},
        {"base64", base64, 8192, 7},     {"russian", russian, 4096, 9},
        {"greek", greek, 4096, 12},      {"chinese", chinese, 8192, 6},
        {"utf-16", utf16, 8192, 8},      {"seq", seqOutput, 4000, 5},
        {"python", python, 4096, 10},    {"licence", licence, 2048, 16},
        {"french", french, 4096, 11},    {"cp437", cp437, 4096, 13},
        {"sqlite", sqlitePage, 8192, 6}, {"tar", tar, 10240, 7},
        {"pyc", pyc, 4096, 8},           {"bmp", bmp, 8192, 9},
        {"elf", elf, 8192, 10},          {"elf", elf, 16384, 4},
    };
    // clang-format on
    unsigned seed = 300;
    for (const KindCase& c : cases) {
        ++seed;
        const std::string plain = c.make(c.bytes, seed);
        const std::string password = test::printablePassword(c.passwordLength, seed);
        const std::string scrambled = test::scrambledWith(plain, password);
        const TextAnswer answer =
            findByText(scrambled, static_cast<int64_t>(scrambled.size()), {1, 255}, {});
        ASSERT_FALSE(answer.found.empty()) << c.kind << " " << c.passwordLength;
        EXPECT_EQ(answer.found.front().password, password) << c.kind << " " << c.passwordLength;
        EXPECT_TRUE(test::unscrambledWith(scrambled, answer.found.front().password) == plain)
            << c.kind;
    }
}

// Binary records with a lane of evenly spread values, which no histogram
// tells but their sequence does: the offsets in a catalogue's tables, each
// the one before plus a length. Found, and no other key claimed.
TEST(ContentRecovery, FindsKeysOverLanesOnlyTheirSequenceTells) {
    struct Case {
        std::size_t bytes;
        std::size_t passwordLength;
        unsigned seed;
    };
    // Records 8 bytes wide: lengths that are multiples of 8 put each key
    // column on one lane; 20 and 3 mix lanes in a column, and their fit at
    // twice the length must still come back as itself.
    const Case cases[] = {{4096, 8, 501},   {16384, 8, 502},  {8192, 8, 511},   {16384, 24, 505},
                          {65536, 16, 509}, {16384, 20, 507}, {65536, 20, 508}, {4096, 3, 506}};
    for (const Case& c : cases) {
        const std::string plain = test::kinds::moCatalogue(c.bytes, c.seed);
        const std::string password = test::printablePassword(c.passwordLength, c.seed);
        const std::string scrambled = test::scrambledWith(plain, password);
        const std::vector<ContentKey> keys = findKeysByContent(scrambled, {1, 255}, {});
        if (keys.empty()) {
            ADD_FAILURE() << "none found: " << c.bytes << " bytes, length " << c.passwordLength;
            continue;
        }
        for (const ContentKey& key : keys) {
            EXPECT_EQ(key.key, password) << c.bytes << " bytes, length " << c.passwordLength;
        }
        const TextAnswer answer =
            findByText(scrambled, static_cast<int64_t>(scrambled.size()), {1, 255}, {});
        ASSERT_FALSE(answer.found.empty()) << c.bytes << " bytes, length " << c.passwordLength;
        EXPECT_TRUE(test::unscrambledWith(scrambled, answer.found.front().password) == plain)
            << c.bytes << " bytes, length " << c.passwordLength;
    }
}

// Where the content cannot tell the key, nothing is claimed: random bytes
// and compressed data at any length (multiples of a record's width too),
// and 16-bit sound, whose low bytes are near noise (a key half as long
// fits its high bytes as well as the real one) or, for smooth tones, told
// by their differences only up to an amount added to all of them, which
// only the positions where the weight wraps show, and too faintly.
TEST(ContentRecovery, ClaimsNoKeyTheContentCannotTell) {
    struct Case {
        const char* kind;
        test::KindMaker make;
        std::size_t passwordLength;
    };
    const Case cases[] = {
        {"random", test::randomBytes, 5},      {"random", test::randomBytes, 8},
        {"random", test::randomBytes, 16},     {"xz", test::xzLike, 8},
        {"wav", test::kinds::wav, 6},          {"wav", test::kinds::wav, 20},
        {"sine", test::kinds::sineSamples, 3}, {"sine", test::kinds::sineSamples, 8},
        {"sine", test::kinds::sineSamples, 20}};
    unsigned seed = 40;
    for (const Case& c : cases) {
        ++seed;
        const std::string plain = c.make(16384, seed);
        const std::string password = test::printablePassword(c.passwordLength, seed);
        const std::string scrambled = test::scrambledWith(plain, password);
        for (const ContentKey& key : findKeysByContent(scrambled, {1, 255}, {})) {
            EXPECT_EQ(key.key, password) << c.kind << " " << c.passwordLength;
        }
    }
}

// Short texts whose schedule constant the low bits of the key-free
// positions rank below another: the search must try more than the first.
TEST(TextRecovery, TriesTheConstantsBelowTheLikeliest) {
    struct Case {
        std::size_t bytes;
        std::size_t passwordLength;
        unsigned seed;
    };
    for (const Case& c : {Case{300, 33, 141}, Case{400, 44, 47}}) {
        const std::string plain = test::englishText(c.bytes, c.seed);
        const std::string password = test::printablePassword(c.passwordLength, c.seed);
        const std::string scrambled = test::scrambledWith(plain, password);
        const auto fileLength = static_cast<int64_t>(scrambled.size());
        const std::vector<unsigned> constants = rankScheduleConstants(scrambled);
        ASSERT_FALSE(constants.empty());
        EXPECT_NE(constants.front(), static_cast<unsigned>(scheduleConstant(password, fileLength)))
            << "the fixture no longer ranks its constant below another";
        const TextAnswer answer = findByText(scrambled, fileLength, {1, 255}, {});
        ASSERT_FALSE(answer.found.empty()) << c.seed;
        EXPECT_EQ(answer.found.front().password, password) << c.seed;
    }
}

}  // namespace
}  // namespace quolt
