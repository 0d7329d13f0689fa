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

// Where the content cannot tell the key, nothing is claimed: random bytes,
// and 16-bit sound at even lengths, whose low bytes are near noise (a key
// half as long fits its high bytes as well as the real one).
TEST(ContentRecovery, ClaimsNoKeyTheContentCannotTell) {
    struct Case {
        const char* kind;
        test::KindMaker make;
        std::size_t passwordLength;
    };
    const Case cases[] = {{"random", test::randomBytes, 5},
                          {"wav", test::kinds::wav, 6},
                          {"wav", test::kinds::wav, 20}};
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
