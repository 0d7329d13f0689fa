// Names in messages: as they are, or quoted as coreutils quotes them for a
// shell when they hold a control character or bytes that are not UTF-8.
#include "quoted_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quolt {
namespace {

TEST(QuotedNameTest, QuotesOnlyWhatWouldBreakTheLine) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"notes.txt", "notes.txt"},
        {"sub dir/it's.txt", "sub dir/it's.txt"},
        {"na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac", "na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac"},
        {"", ""},
        {"a\nb", "'a'$'\\n''b'"},
        {"\nb", "''$'\\n''b'"},
        {"a\n", "'a'$'\\n'"},
        {"a\r\n\tb", "'a'$'\\r\\n\\t''b'"},
        {"x\x1b[31m", "'x'$'\\033''[31m'"},
        {"del\x7f", "'del'$'\\177'"},
        {"c1\xc2\x85", "'c1'$'\\302\\205'"},
        {"bad\xff.txt", "'bad'$'\\377''.txt'"},
        {"cut\xe6\x97", "'cut'$'\\346\\227'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quotedName(c.name), c.shown) << testing::PrintToString(c.name);
    }
}

}  // namespace
}  // namespace quolt
