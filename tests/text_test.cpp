// The text operations, one table per group, failure cases included.
#include "text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_policy.h"
#include "support/text_codes.h"

namespace quolt {
namespace {

// The result of an operation that may fail: nothing when it raised.
template <class Op>
auto outcome(Op&& op) -> std::optional<decltype(op())> {
    // Only OperationFailure counts as a raised error; another exception type passes through and
    // fails the test. That keeps a failing operation distinct from one that returns 0 or an empty
    // text.
    try {
        return op();
    } catch (const OperationFailure&) {
        return std::nullopt;
    }
}

TEST(TextOperations, UpperCaseTrimAndLength) {
    // a..z and exactly seven code page 437 letters get capitals.
    EXPECT_EQ(upperCase("abc xyz AZ 09 {}"), "ABC XYZ AZ 09 {}");
    const std::string lower = "\x84\x94\x81\x82\xa4\x86\x87";  // ä ö ü é ñ å ç
    const std::string upper = "\x8e\x99\x9a\x90\xa5\x8f\x80";
    EXPECT_EQ(upperCase(lower), upper);
    // Other accented letters (à, â, ê) have no capital in the code page.
    EXPECT_EQ(upperCase("\x85\x83\x88"), "\x85\x83\x88");
    // Only spaces are trimmed: the tab stops the trimming from either side, and the spaces at the
    // other end stay.
    EXPECT_EQ(trimLeft("  \ta "), "\ta ");
    EXPECT_EQ(trimRight(" a\t  "), " a\t");
    EXPECT_EQ(trimLeft("   "), "");
    EXPECT_EQ(trimRight(""), "");
    // The zero byte counts as a character, so the length does not come from a terminator.
    EXPECT_EQ(textLength(std::string("a\0b", 3)), 3);
}

TEST(TextOperations, FindText) {
    // Positions count from 1, 0 means not found, and a start below 1 raises, even for an empty
    // pattern. From 3 in "abcabc" the match at 2 is already passed, so "bc" is found at 5. An
    // empty pattern is found at the start itself while that lies within the text: 3 in "abc" gives
    // 3, but 4 gives 0, as does 1 in an empty text.
    struct Case {
        int start;
        const char* s;
        const char* pattern;
        std::optional<int> expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {1, "abcabc", "bc", 2},    {3, "abcabc", "bc", 5},  {6, "abcabc", "bc", 0},
        {1, "abc", "", 1},         {3, "abc", "", 3},       {4, "abc", "", 0},
        {1, "", "", 0},            {1, "", "a", 0},         {9, "abc", "a", 0},
        {0, "abc", "a", std::nullopt},                      {-1, "abc", "", std::nullopt},
        {1, "a b", " ", 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(outcome([&] { return findText(c.start, c.s, c.pattern); }), c.expected)
            << "findText(" << c.start << ", \"" << c.s << "\", \"" << c.pattern << "\")";
    }
}

TEST(TextOperations, Slices) {
    // Each slice runs in its own outcome while the table is built, so one that raises does not
    // stop the rest. Counts beyond the text are cut to what is there, 0 gives an empty text and
    // negative counts raise. For midPart, position 4 of "abc" is just past the end and gives an
    // empty text, while position 0 raises.
    struct Case {
        const char* name;
        std::optional<Text> actual;
        std::optional<Text> expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"left 2", outcome([] { return leftPart("abc", 2); }), "ab"},
        {"left 0", outcome([] { return leftPart("abc", 0); }), ""},
        {"left 9", outcome([] { return leftPart("abc", 9); }), "abc"},
        {"left -1", outcome([] { return leftPart("abc", -1); }), std::nullopt},
        {"right 2", outcome([] { return rightPart("abc", 2); }), "bc"},
        {"right 9", outcome([] { return rightPart("abc", 9); }), "abc"},
        {"right 0", outcome([] { return rightPart("abc", 0); }), ""},
        {"right -1", outcome([] { return rightPart("abc", -1); }), std::nullopt},
        {"mid 2", outcome([] { return midPart("abc", 2); }), "bc"},
        {"mid 4", outcome([] { return midPart("abc", 4); }), ""},
        {"mid 0", outcome([] { return midPart("abc", 0); }), std::nullopt},
        {"mid 2,1", outcome([] { return midPart("abc", 2, 1); }), "b"},
        {"mid 2,9", outcome([] { return midPart("abc", 2, 9); }), "bc"},
        {"mid 1,0", outcome([] { return midPart("abc", 1, 0); }), ""},
        {"mid 1,-1", outcome([] { return midPart("abc", 1, -1); }), std::nullopt},
        {"mid 0,1", outcome([] { return midPart("abc", 0, 1); }), std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(TextOperations, CodesAndCharacters) {
    EXPECT_EQ(test::charCode("A"), 65);
    EXPECT_EQ(test::charCode("\xff"), 255);
    EXPECT_EQ(outcome([] { return test::charCode(""); }), std::nullopt);
    EXPECT_EQ(test::byteCode(""), -1);
    EXPECT_EQ(test::byteCode(std::string(1, '\0')), 0);
    EXPECT_EQ(test::byteCode("\x80x"), 128);
    EXPECT_EQ(test::charFromCode(0), std::string(1, '\0'));
    EXPECT_EQ(test::charFromCode(255), "\xff");
    EXPECT_EQ(outcome([] { return test::charFromCode(256); }), std::nullopt);
    EXPECT_EQ(outcome([] { return test::charFromCode(-1); }), std::nullopt);
}

TEST(TextOperations, NumericValue) {
    // The text is a std::string because two cases begin with a zero byte. The longest numeric
    // start counts: "1.5.2" gives 1.5, and an exponent without digits is dropped, so "5e+x" gives
    // 5. D works like E, so "4d-1" is 0.4. In the last case the literal is split because "\05"
    // would be a single octal escape.
    struct Case {
        std::string s;
        double expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"7", 7},           {"0", 0},        {"a", 0},          {"", 0},
        {" ", 0},           {" 7x", 7},      {"\t\n 12", 12},   {"-3.5", -3.5},
        {"+2", 2},          {"1.5.2", 1.5},  {"1e3", 1000},     {"2D2", 200},
        {"4d-1", 0.4},      {"3E", 3},       {"5e+x", 5},       {".5", 0.5},
        {"-", 0},           {".", 0},        {"9 1", 9},
        // A key without a character: byte 0 ends the number before the scan code.
        {std::string("\0;", 2), 0},          {std::string("\0" "5", 2), 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Allows a few units in the last place, since scaling by a power of ten may not round
        // exactly as the literal does.
        EXPECT_DOUBLE_EQ(numericValue(c.s), c.expected) << '"' << c.s << '"';
    }
}

}  // namespace
}  // namespace quolt
