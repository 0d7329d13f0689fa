// The boundary between code page 437 and UTF-8.
#include "cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace quolt {
namespace {

TEST(Cp437, GlyphsOfTheWholeTable) {
    EXPECT_EQ(cp437GlyphUtf8(1), "☺");
    EXPECT_EQ(cp437GlyphUtf8(13), "♪");
    EXPECT_EQ(cp437GlyphUtf8(31), "▼");
    EXPECT_EQ(cp437GlyphUtf8(127), "⌂");
    EXPECT_EQ(cp437GlyphUtf8(176), "░");
    EXPECT_EQ(cp437GlyphUtf8(219), "█");
    EXPECT_EQ(cp437GlyphUtf8(130), "é");
    EXPECT_EQ(cp437GlyphUtf8('A'), "A");
    EXPECT_EQ(cp437GlyphUtf8(0), " ");
    // Every glyph but the two blanks is distinct, so every byte maps back.
    for (int b = 1; b < 256; ++b) {
        if (b == 32) {
            continue;
        }
        EXPECT_EQ(cp437FromCodePoint(cp437Glyph(static_cast<unsigned char>(b))), b) << b;
    }
}

TEST(Cp437, Utf8ToCodePageAndBack) {
    struct Case {
        std::string utf8;
        std::string cp437;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xc3\xa9", "caf\x82"},                // é
        {"\xe2\x98\xba\xe2\x8c\x82", "\x01\x7f"},  // glyphs of 1 and 127
        {"\x01\x1b\x7f", "\x01\x1b\x7f"},          // controls stand for themselves
        {"\xe2\x82\xac", "?"},                     // the euro sign has no byte
        {"\xf0\x9f\x99\x82", "?"},                 // nor has an emoji
        {"a\xe9z", "a\xe9z"},                      // invalid UTF-8 passes unchanged
        {"\xc3", "\xc3"},                          // a cut sequence too
        {"\xc0\xaf", "\xc0\xaf"},                  // an overlong form too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437FromUtf8(c.utf8), c.cp437) << c.utf8;
    }
    // Towards the system, 128..255 become characters and ASCII stays.
    EXPECT_EQ(utf8FromCp437("caf\x82\x01"), "caf\xc3\xa9\x01");
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(cp437FromUtf8(utf8FromCp437(all)), all);
}

}  // namespace
}  // namespace quolt
