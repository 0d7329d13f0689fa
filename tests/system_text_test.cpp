// The system's text in the locale's character set: what each set reads as
// code page 437 and what the screen sends for the glyphs, through iconv.
#include "system_text.h"

#include <gtest/gtest.h>

#include <string>

#include "cp437.h"
#include "password_text.h"
#include "support/scoped_settings.h"

namespace quolt {
namespace {

using test::ScopedCharacterSet;

constexpr unsigned char HORIZONTAL = 0xC4;  // the box line
constexpr unsigned char VERTICAL = 0xB3;
constexpr unsigned char CORNER = 0xC9;  // a double corner
constexpr unsigned char BLOCK = 0xDB;
constexpr unsigned char SHADE = 0xB0;

TEST(SystemText, EachCharacterSetReadsAndShowsItsOwnBytes) {
    struct Case {
        const char* set;
        std::string cafeTyped;     // "café" as that set types it ("" when it cannot)
        std::string cafeShown;     // code page 437 "café" written to it
        std::string boxShown;      // horizontal, vertical, corner, block, shade
        std::string outsideTyped;  // a character code page 437 lacks
    };
    // clang-format off
    const Case cases[] = {
        {"UTF-8",       "caf\xc3\xa9", "caf\xc3\xa9",
         "\xe2\x94\x80\xe2\x94\x82\xe2\x95\x94\xe2\x96\x88\xe2\x96\x91", "\xe2\x82\xac"},
        {"ISO-8859-1",  "caf\xe9",     "caf\xe9",   "-|+#.",               "\xa4"},  // ¤
        {"ISO-8859-15", "caf\xe9",     "caf\xe9",   "-|+#.",               "\xbd"},  // œ
        {"KOI8-R",      "",            "cafe",      "\x80\x81\xa5\x8d\x90", "\xc1"},  // а
        {"ANSI_X3.4-1968", "",         "cafe",      "-|+#.",               ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const ScopedCharacterSet set(c.set);
        ASSERT_TRUE(set.taken());
        EXPECT_EQ(characterSetIsUtf8(), std::string(c.set) == "UTF-8");
        if (!c.cafeTyped.empty()) {
            EXPECT_EQ(cp437FromSystem(c.cafeTyped), "caf\x82");
            EXPECT_FALSE(systemTextOutsideCp437(c.cafeTyped));
            EXPECT_EQ(passwordFromSystem(c.cafeTyped).bytes, "caf\x82");
        }
        EXPECT_EQ(systemFromCp437("caf\x82"), c.cafeShown);
        std::string box;
        for (const unsigned char b : {HORIZONTAL, VERTICAL, CORNER, BLOCK, SHADE}) {
            box += systemGlyph(b);
        }
        EXPECT_EQ(box, c.boxShown);
        if (!c.outsideTyped.empty()) {
            EXPECT_TRUE(systemTextOutsideCp437(c.outsideTyped));
            EXPECT_EQ(cp437FromSystem(c.outsideTyped), "?");
            EXPECT_EQ(passwordFromSystem(c.outsideTyped).problem, PasswordProblem::NotInCodePage);
        }
        // ASCII, controls included, is itself both ways.
        EXPECT_EQ(cp437FromSystem("a/B\t\x1b"), "a/B\t\x1b");
        EXPECT_EQ(systemFromCp437("a/B\t\x1b"), "a/B\t\x1b");
    }
}

TEST(SystemText, BytesThatAreNoCharacterStandForThemselves) {
    const ScopedCharacterSet ascii("ANSI_X3.4-1968");
    ASSERT_TRUE(ascii.taken());
    EXPECT_EQ(cp437FromSystem("caf\xe9"), "caf\xe9");
    EXPECT_FALSE(systemTextOutsideCp437("caf\xe9"));
    const SystemChar c = decodeSystemChar("\xe9x");
    EXPECT_EQ(c.length, 1U);
    EXPECT_FALSE(c.valid);
}

TEST(SystemText, ASingleByteSetShowsEveryGlyphInOneByteAndAsciiOnlyAscii) {
    for (const char* set : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "ANSI_X3.4-1968"}) {
        SCOPED_TRACE(set);
        const ScopedCharacterSet taken(set);
        ASSERT_TRUE(taken.taken());
        for (int b = 0; b < 256; ++b) {
            const std::string_view glyph = systemGlyph(static_cast<unsigned char>(b));
            ASSERT_EQ(glyph.size(), 1U) << b;
            // A glyph the set has is shown as itself: it reads back as the byte.
            const int back = decodeSystemChar(glyph).cp437;
            EXPECT_TRUE(back == b || glyph[0] == asciiLookalike(static_cast<unsigned char>(b)) ||
                        (b < 32 && back == b))
                << b;
            if (std::string_view(set) == "ANSI_X3.4-1968") {
                EXPECT_LT(static_cast<unsigned char>(glyph[0]), 0x80) << b;
            }
        }
        // The shades and the blocks stay apart, each from every other: the
        // banner's letters (full blocks) from their shadows (light shades).
        constexpr unsigned char BLOCKS[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, ' '};
        for (const unsigned char one : BLOCKS) {
            for (const unsigned char other : BLOCKS) {
                EXPECT_TRUE(one == other || systemGlyph(one) != systemGlyph(other))
                    << int{one} << " and " << int{other};
            }
        }
    }
}

TEST(SystemText, AnUnknownSetIsRefusedAndTheOneInUseStays) {
    const ScopedCharacterSet latin("ISO-8859-1");
    EXPECT_FALSE(useCharacterSet("NO-SUCH-SET"));
    EXPECT_FALSE(characterSetIsUtf8());
    EXPECT_EQ(cp437FromSystem("\xe9"), "\x82");  // still Latin-1's é
    EXPECT_TRUE(useCharacterSet("utf8"));        // any spelling of UTF-8
    EXPECT_TRUE(characterSetIsUtf8());
}

}  // namespace
}  // namespace quolt
