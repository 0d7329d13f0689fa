// The kinds of file whose headers recovery tries: each row's bytes, with
// the fields a file's length gives, find a short password by themselves.
#include "signatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "known_equation.h"
#include "known_plaintext.h"
#include "support/sample_files.h"

namespace quolt {
namespace {

const FileSignature& row(std::string_view kind) {
    const auto rows = fileSignatures();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const FileSignature& s) { return s.kind == kind; });
    EXPECT_NE(found, rows.end()) << kind;
    return *found;
}

TEST(Signatures, FieldsTheLengthGivesAreFilledIn) {
    const auto at = [](const std::vector<KnownByte>& bytes, int64_t offset) {
        return std::find_if(bytes.begin(), bytes.end(),
                            [&](const KnownByte& b) { return b.offset == offset; })
            ->plain;
    };
    // BMP: the file's size at 2; RIFF: the size less 8 at 4; an old
    // executable: the bytes of its last page of 512 at 2, its pages at 4.
    const std::vector<KnownByte> bmp = signatureBytes(row("BMP image"), 0x012345);
    EXPECT_EQ(at(bmp, 0), 'B');
    EXPECT_EQ(at(bmp, 2), 0x45);
    EXPECT_EQ(at(bmp, 3), 0x23);
    EXPECT_EQ(at(bmp, 4), 0x01);
    EXPECT_EQ(at(bmp, 5), 0x00);
    const std::vector<KnownByte> wav = signatureBytes(row("WAV audio"), 1008);
    EXPECT_EQ(at(wav, 4), 1000 & 0xFF);
    EXPECT_EQ(at(wav, 5), 1000 >> 8);
    EXPECT_EQ(at(wav, 8), 'W');
    const std::vector<KnownByte> mz = signatureBytes(row("DOS executable"), 3002);
    EXPECT_EQ(at(mz, 2), 442 & 0xFF);
    EXPECT_EQ(at(mz, 3), 442 >> 8);
    EXPECT_EQ(at(mz, 4), 6);
    // tar's magic stands at 257; a file too short for it holds none of it.
    EXPECT_EQ(signatureBytes(row("tar archive"), 10000).front().offset, 257);
    EXPECT_TRUE(signatureBytes(row("tar archive"), 200).empty());
    EXPECT_EQ(signatureOf(std::string(257, '\0') + "ustar")->kind, "tar archive");
}

// A file of each kind, scrambled with a password as long as its header
// decides: the header's bytes find it, and it restores the file.
TEST(Signatures, EachKindsHeaderFindsAShortPassword) {
    constexpr int64_t LENGTH = 4000;
    int tried = 0;
    for (const FileSignature& signature : fileSignatures()) {
        const std::vector<KnownByte> header = signatureBytes(signature, LENGTH);
        const double bits = knownBits(knownEquations(header));
        const int length = static_cast<int>((bits - 16) / 8);  // fits by chance below 2^-16
        if (length < 1) {
            continue;  // too few bytes to decide any length
        }
        std::string plain = test::randomBytes(LENGTH, 90);
        for (const KnownByte& byte : header) {
            plain[static_cast<std::size_t>(byte.offset)] = static_cast<char>(byte.plain);
        }
        ++tried;
        const std::string password = test::printablePassword(static_cast<std::size_t>(length), 91);
        const std::string scrambled = test::scrambledWith(plain, password);
        const std::vector<LengthAnswer> answers = findByKnownBytes(
            withScrambledBytes(scrambled, header), LENGTH, {length, length}, {}, {});
        ASSERT_EQ(answers.size(), 1U);
        EXPECT_TRUE(answers[0].decided) << signature.kind;
        const bool restored = std::any_of(
            answers[0].passwords.begin(), answers[0].passwords.end(),
            [&](const std::string& p) { return test::unscrambledWith(scrambled, p) == plain; });
        EXPECT_TRUE(restored) << signature.kind << " with " << length << " characters";
    }
    EXPECT_GE(tried, 25);
}

}  // namespace
}  // namespace quolt
