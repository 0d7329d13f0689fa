// Names to system paths without regard to case, patterns, and listings.
#include "name_resolution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error_policy.h"
#include "file_patterns.h"
#include "support/name_lookup.h"
#include "support/test_support.h"
#include "text.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;
using test::writeFile;

std::optional<std::string> resolved(const Text& name) {
    std::optional<std::string> path;
    if (!stepCompleted([&] { path = resolveName(name); })) {
        return std::nullopt;
    }
    return path;
}

// The program's spelling of an absolute system path: "C:" and capitals.
Text dosSpelling(const fs::path& path) {
    Text name = "C:" + path.string();
    for (char& c : name) {
        c = c == '/' ? '\\' : c;
    }
    return upperCase(name);
}

TEST(NameResolution, ComponentsMatchWithoutRegardToCase) {
    ScratchDirectory scratch;
    fs::create_directories("sub/inner");
    writeFile("test.txt", "t");
    writeFile("sub/deep.dat", "d");
    writeFile("sub/inner/x.bin", "x");
    writeFile("\xc3\xa9t\xc3\xa9.txt", "e");  // été.txt in UTF-8
    struct Case {
        Text name;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"TEST.TXT", "test.txt"},
        {"SUB\\DEEP.DAT", "sub/deep.dat"},
        {"sub/DEEP.dat", "sub/deep.dat"},
        {"c:SUB\\INNER\\X.BIN", "sub/inner/x.bin"},
        {"SUB\\\\INNER//X.BIN", "sub/inner/x.bin"},
        {"SUB\\..\\TEST.TXT", "sub/../test.txt"},
        {".\\TEST.TXT", "test.txt"},
        {"SUB\\", "sub/"},
        {"\x90T\x90.TXT", "\xc3\xa9t\xc3\xa9.txt"},  // ÉTÉ.TXT: capitals of the code page
        // Not there: the name as given, in UTF-8, below the part that exists.
        {"NEW.TXT", "NEW.TXT"},
        {"SUB\\NEW\\X.TXT", "sub/NEW/X.TXT"},
        {"\x81"
         "ber",
         "\xc3\xbc"
         "ber"},  // über
        {"", "."},
        {"C:", "."},
        {"C:\\", "/"},
        {"\\", "/"},
        {dosSpelling(scratch.path() / "SUB" / "DEEP.DAT"),
         (scratch.path() / "sub" / "deep.dat").string()},
        // Other drives do not exist; no system name holds a zero byte.
        {"D:TEST.TXT", std::nullopt},
        {"a:\\", std::nullopt},
        {Text("TE\0ST", 5), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolved(c.name), c.expected) << c.name;
    }
}

TEST(NameResolution, ExactSpellingWinsOverOtherCases) {
    ScratchDirectory scratch;
    writeFile("Mixed.txt", "1");
    writeFile("MIXED.TXT", "2");
    writeFile("mixed.txt", "3");
    EXPECT_EQ(resolveName("Mixed.txt"), "Mixed.txt");
    EXPECT_EQ(resolveName("mixed.txt"), "mixed.txt");
    // No exact spelling: the lowest in byte order, whatever the directory order.
    EXPECT_EQ(resolveName("mIXED.TXT"), "MIXED.TXT");
}

// A short name is matched by trying its spellings, a long one by reading the
// directory; either way, in a small directory or a large one, the same
// entries match, and none that only looks alike: characters that are not
// ASCII, or that become "?" or a control character in the program's text,
// are matched by the reading.
TEST(NameResolution, ShortAndLongNamesMatchTheSameEntries) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large);
        ScratchDirectory scratch;
        for (int i = 0; large && i < 3000; ++i) {
            writeFile("pad" + std::to_string(i), "");
        }
        for (const char* entry :
             {"quolt.fm0", "Quolt.FM0", "QUOLT_FM0", "QUOLT.FM0 ", "a.b", "longer-name.text",
              "LONGER-NAME.text",
              "caf\xe2\x82\xac",  // café with a euro sign, "caf?" to the program
              "\xe2\x98\xba",     // the glyph of byte 1
              "\xc3\xa4x"}) {     // äx
            writeFile(entry, "x");
        }
        struct Case {
            Text name;
            std::string expected;
        };
        const std::vector<Case> cases = {
            {"QUOLT.FM0", "Quolt.FM0"},  // no exact spelling: the lowest in byte order
            {"quolt.fm0", "quolt.fm0"},
            {"qUOLT_fm0", "QUOLT_FM0"},
            {"QUOLT.FM0 ", "QUOLT.FM0 "},
            {"A.B", "a.b"},
            {"QUOLT.FM1", "QUOLT.FM1"},  // no entry: the name as given
            {"LONGER-NAME.TEXT", "LONGER-NAME.text"},
            {"longer-name.TEXT", "LONGER-NAME.text"},
            {"CAF?", "caf\xe2\x82\xac"},
            {"\x01", "\xe2\x98\xba"},
            {"\x8eX", "\xc3\xa4x"},  // ÄX: the code page's capital
        };
        // Looked up together, reading each directory once, they match the same.
        DirectoryListings listings;
        for (const Case& c : cases) {
            EXPECT_EQ(resolveName(c.name), c.expected) << c.name;
            EXPECT_EQ(resolveSpelling(spellingOf(c.name), listings), c.expected) << c.name;
        }
    }
}

// Names looked up together read a directory once: an entry made after that
// read is not among theirs, but a lookup of its own finds it.
TEST(NameResolution, LookupsMadeTogetherReadADirectoryOnce) {
    ScratchDirectory scratch;
    fs::create_directory("sub");
    writeFile("sub/longname.txt", "x");
    DirectoryListings listings;
    EXPECT_EQ(resolveSpelling(Spelling{"SUB\\LongName.Txt"}, listings), "sub/longname.txt");
    writeFile("sub/OTHERNAME.txt", "x");
    EXPECT_EQ(resolveSpelling(Spelling{"sub\\OtherName.Txt"}, listings), "sub/OtherName.Txt");
    EXPECT_EQ(resolveSpelling(Spelling{"sub\\OtherName.Txt"}), "sub/OTHERNAME.txt");
    // An exact spelling needs no read at all.
    EXPECT_EQ(resolveSpelling(Spelling{"sub/OTHERNAME.txt"}, listings), "sub/OTHERNAME.txt");
}

TEST(NameResolution, EntriesThatAreNotUtf8KeepTheirBytes) {
    ScratchDirectory scratch;
    writeFile("\xff\xfe.bin", "raw");
    EXPECT_EQ(resolveName("\xff\xfe.BIN"), "\xff\xfe.bin");
    EXPECT_EQ(test::matchEntry(".", "\xff\xfe.bIn"), std::optional<std::string>("\xff\xfe.bin"));
    EXPECT_EQ(test::matchEntry("missing-dir", "x"), std::nullopt);
}

TEST(NameResolution, SplitLastComponent) {
    struct Case {
        Text name;
        Text directory;
        Text last;
    };
    const std::vector<Case> cases = {
        {"SUB\\A*.TXT", "SUB\\", "A*.TXT"},
        {"C:X", "C:", "X"},
        {"C:", "C:", ""},
        {"SUB/", "SUB/", ""},
        {"A.TXT", "", "A.TXT"},
        {"\\X\\Y", "\\X\\", "Y"},
        {"c:\\", "c:\\", ""},
    };
    for (const Case& c : cases) {
        const NameParts parts = splitLastComponent(c.name);
        EXPECT_EQ(parts.directory, c.directory) << c.name;
        EXPECT_EQ(parts.last, c.last) << c.name;
    }
}

TEST(NamePatterns, WildcardsWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*", "anything.at.all", true},
        {"*.TXT", "notes.txt", true},
        {"*.TXT", "notes.txt.bak", false},
        {"*.TXT", "notestxt", false},
        {"?.c", "a.C", true},
        {"?.c", "ab.c", false},
        {"?.c", ".c", false},
        {"A*B?C", "aXXbYc", true},
        {"A*B?C", "aXXbYcd", false},
        {"DATA.*", "data", true},
        {"DATA.*", "Data.x", true},
        {"DATA.*", "database", false},
        {"TEST.TXT", "test.txt", true},
        {"TEST.TXT", "test.txt2", false},
        {"\x84*",
         "\x8e"
         "bc",
         true},  // ä* fits Äbc
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"x*", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namePatternMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

TEST(DirectoryListing, EntriesCarryTheirAttributes) {
    ScratchDirectory scratch;
    fs::create_directory("sub");
    writeFile("sub/deep.dat", "12345");
    writeFile("notes.txt", "abc");
    writeFile(".hidden", "");
    writeFile("locked.txt", "");
    chmod("locked.txt", 0444);
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const std::vector<DirectoryEntry> all = listDirectory("");
    std::vector<Text> names;
    for (const DirectoryEntry& entry : all) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<Text>{".hidden", "locked.txt", "notes.txt", "pipe", "sub"}));
    EXPECT_TRUE(all[0].hidden);
    EXPECT_TRUE(all[1].readOnly);
    EXPECT_FALSE(all[2].readOnly || all[2].hidden || all[2].system || all[2].isDirectory);
    EXPECT_EQ(all[2].size, 3);
    EXPECT_TRUE(all[3].system);
    EXPECT_TRUE(all[4].isDirectory && !all[4].system);

    // A directory's name lists its entries; a pattern picks among them.
    ASSERT_EQ(listDirectory("SUB").size(), 1U);
    EXPECT_EQ(listDirectory("SUB")[0].name, "deep.dat");
    ASSERT_EQ(listDirectory("*.TXT").size(), 2U);
    EXPECT_EQ(listDirectory("C:SUB\\*.*").size(), 1U);
    EXPECT_TRUE(listDirectory("NONE*.*").empty());
    EXPECT_FALSE(stepCompleted([] { listDirectory("MISSING\\*.*"); }));
    EXPECT_FALSE(stepCompleted([] { listDirectory("D:*.*"); }));
}

}  // namespace
}  // namespace quolt
