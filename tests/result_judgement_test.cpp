// The judgement of a result: right passwords of files of many kinds read
// as originals (or too weak to judge, and let through); wrong passwords and
// one-letter slips read as a wrong key's.
#include "result_judgement.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "schedule_constant.h"
#include "support/file_kinds.h"
#include "support/sample_files.h"

namespace quolt {
namespace {

std::string shown(const ResultJudgement& j) {
    return "verdict " + std::to_string(static_cast<int>(j.verdict)) + ", content " +
           std::to_string(j.contentBits) + " bits, header " + std::to_string(j.headerBits) +
           ", kind " + j.kind + ", " + j.why;
}

ResultJudgement judgedWith(const std::string& plain, const std::string& password,
                           const std::string& typed) {
    const std::string result = test::unscrambledWith(test::scrambledWith(plain, password), typed);
    const int length = static_cast<int>(typed.size());
    return judgeResult(result, static_cast<int64_t>(result.size()), std::span(&length, 1));
}

// The one-letter slips of a password: a neighbouring letter typed at one
// place. Those that keep the schedule's constant leave only the bytes under
// that place wrong; the others shift every byte by one amount besides, which
// models blind to such a shift do not see.
struct Slips {
    std::vector<std::string> keepingConstant;
    std::vector<std::string> others;
};

Slips slipsOf(const std::string& password, int64_t fileLength) {
    Slips slips;
    const int constant = scheduleConstant(password, fileLength);
    for (std::size_t at = 0; at < password.size(); ++at) {
        for (const int step : {-2, -1, 1, 2}) {
            std::string slip = password;
            slip[at] = static_cast<char>(slip[at] + step);
            (scheduleConstant(slip, fileLength) == constant ? slips.keepingConstant : slips.others)
                .push_back(slip);
        }
    }
    return slips;
}

// JSON written without spaces, its strings in quotes: a shift that makes
// spaces of its quotes reads little better as text.
std::string compactJson(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string out = "{\"version\":1,\"strings\":[\n";
    static constexpr std::array<std::string_view, 6> WORDS = {"Host",    "by", "Name",
                                                              "Address", "No", "Data"};
    while (out.size() < bytes) {
        std::string value;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                value += ' ';
            }
            value += WORDS[random() % WORDS.size()];
        }
        std::string codes;
        for (const char c : value) {
            if (!codes.empty()) {
                codes += ',';
            }
            codes += std::to_string(static_cast<int>(c));
        }
        std::string name = value;
        std::erase(name, ' ');
        out += "{\"hash\":" + std::to_string(random() % 1000000000) + ",\"name\":\"resolve.s" +
               name + "\",\"sourcebytes\":[" + codes + "],\"value\":\"" + value + "\"},\n";
    }
    out.resize(bytes);
    return out;
}

// A compiled terminal description: names, then flags and numbers that are
// mostly absent (0xFFFF), then the strings' offsets and their table. A
// shift that makes spaces of its 0xFF bytes makes text of it.
std::string compiledTerminalEntry(unsigned seed) {
    std::mt19937 random(seed);
    std::string out("\x1a\x01\x32\x00\x26\x00\x03\x00\x87\x00\xea\x00", 12);
    out += std::string("VT924|VIDEO TERMINAL 924 VDT 8859/1 7 BIT CTRL\0", 48);
    for (int i = 0; i < 30; ++i) {
        out += static_cast<char>(random() % 8 == 0 ? 1 : 0);
    }
    for (int i = 0; i < 160; ++i) {
        if (random() % 9 < 6) {
            out += "\xff\xff";
        } else {
            out += static_cast<char>(random() % 240);
            out += '\0';
        }
    }
    static constexpr std::array<std::string_view, 6> CODES = {"%p1%d;%p2%dr", "2J", "?25l",
                                                              "16~",          "7m", "%i%p1%dH"};
    while (out.size() < 610) {
        out += "\x1b[";
        out += CODES[random() % CODES.size()];
        out += '\0';
    }
    return out;
}

struct Kind {
    const char* what;
    std::string plain;
    const char* password;
    ResultVerdict verdict;  // of the right password
};

std::vector<Kind> kindsOfFile() {
    using V = ResultVerdict;
    // clang-format off
    return {
        {"prose",              test::englishText(20000, 1),                    "Garden22",  V::Original},
        {"program text",       test::programText(20000, 2),                    "x",         V::Original},
        {"CSV",                test::csvRows(16000, 3),                        "tally ho",  V::Original},
        {"base64",             test::base64Of(test::randomBytes(12000, 4)),    "b64",       V::Original},
        {"Russian UTF-8",      test::scriptText(20000, 0x430, 32, 5),          "пароль",    V::Original},
        {"Greek UTF-8",        test::scriptText(20000, 0x3b1, 24, 6),          "kleidi",    V::Original},
        {"Chinese UTF-8",      test::scriptText(30000, 0x4e00, 3000, 7, false), "mima88",   V::Original},
        {"UTF-16 text",        test::utf16Of(test::englishText(10000, 8)),     "wide",      V::Original},
        {"seq output",         test::seqOutput(1000),                          "mopel",     V::Original},
        {"seq 1 2000",         test::seqOutput(2000),                          "a",         V::Original},
        {"JSON numbers",       test::jsonNumbers(12000, 9),                    "json!",     V::Original},
        {"JSON without spaces", compactJson(731, 22),                          "k3y-Phr4se", V::Original},
        {"a terminal entry",   compiledTerminalEntry(23),                      "k3y-Phr4se", V::Original},
        {"tar of text",        test::tarOf("notes.txt", test::englishText(9000, 10)), "tarpit", V::Original},
        {"tar of noise",       test::tarOf("data.bin", test::randomBytes(9000, 11)), "tarpit", V::TooWeak},
        {"SQLite-like",        test::sqliteLike(6, 12),                        "sq",        V::Original},
        {"WAV tone",           test::wavLike(20000, 13, 30),                   "wave",      V::Original},
        // Records 8 bytes wide: the offsets' low bytes under one character.
        {"catalogue tables",   test::kinds::moCatalogue(16384, 21),            "catalog8",  V::Original},
        {"WAV noise",          test::wavLike(20000, 14, 9000),                 "hiss",      V::TooWeak},
        {"WAV noise, 8",       test::wavLike(20000, 16, 9000),                 "hissing8",  V::TooWeak},
        // Smooth samples at an even length: a column's bytes are all low
        // bytes, spread evenly whatever the key; only their sequence tells.
        {"sine tones, 8",      test::kinds::sineSamples(16384, 1),             "tones8ab",  V::Original},
        {"raw sine, 8",        test::kinds::sineSamples(16384, 2).substr(44),  "raw-pcm8",  V::Original},
        {"raw sine, 20",       test::kinds::sineSamples(65536, 3).substr(44),  "twenty-characters-20", V::Original},
        {"xz data",            test::xzLike(20000, 15),                        "pack",      V::TooWeak},
        {"a 14-byte note",     "buy milk today",                               "mopel",     V::Original},
        {"a note of signs",    "Dentist 14:30!",                               "mopel",     V::Original},
        {"a note in capitals", "CALL THE BANK ON MONDAY",                      "mopel",     V::Original},
        {"three bytes",        "ok\n",                                         "pw",        V::TooWeak},
    };
    // clang-format on
}

TEST(ResultJudgement, TheRightPasswordOfEveryKindIsLetThrough) {
    for (const Kind& kind : kindsOfFile()) {
        const ResultJudgement j = judgedWith(kind.plain, kind.password, kind.password);
        EXPECT_EQ(j.verdict, kind.verdict) << kind.what << ": " << shown(j);
    }
}

TEST(ResultJudgement, WrongPasswordsAndSlipsReadAsAWrongKeys) {
    for (const Kind& kind : kindsOfFile()) {
        if (kind.verdict != ResultVerdict::Original) {
            continue;  // noise, or too little: nothing tells a wrong key
        }
        for (const char* wrong : {"tulip", "Garden23", "mopek"}) {
            if (std::string(wrong) == kind.password) {
                continue;
            }
            const ResultJudgement j = judgedWith(kind.plain, kind.password, wrong);
            EXPECT_EQ(j.verdict, ResultVerdict::NotOriginal)
                << kind.what << " with " << wrong << ": " << shown(j);
        }
        const Slips slips = slipsOf(kind.password, static_cast<int64_t>(kind.plain.size()));
        std::vector<std::string> judged = slips.others;
        // A slip that keeps the constant leaves a tiny file's bytes but for
        // two or three as they are: nothing can tell those. Capitals a
        // slip shifts by a few values read as capitals still.
        if (kind.what == std::string("a note in capitals")) {
            continue;
        }
        if (kind.plain.size() >= 1000) {
            judged.insert(judged.end(), slips.keepingConstant.begin(), slips.keepingConstant.end());
        }
        for (const std::string& slip : judged) {
            const ResultJudgement j = judgedWith(kind.plain, kind.password, slip);
            EXPECT_EQ(j.verdict, ResultVerdict::NotOriginal)
                << kind.what << " slip " << slip << ": " << shown(j);
        }
    }
}

// Sound at an even length of password: a slip at an even place changes the
// key under low bytes only, spread evenly whatever the key. Smooth samples'
// low bytes follow one another (their third differences are small), which a
// slip breaks; under hiss they are noise either way, and the right password
// is let through.
TEST(ResultJudgement, SoundSlippedUnderItsLowBytesIsRefusedWhereTheSequenceTells) {
    struct Sound {
        const char* what;
        std::string plain;
        bool smooth;  // whether the low bytes' sequence tells a slip
    };
    const Sound sounds[] = {
        {"tones", test::kinds::sineSamples(8192, 4), true},
        {"raw tones", test::kinds::sineSamples(32768, 5).substr(44), true},
        {"tones of the bench", test::wavLike(16384, 6, 0), true},
        {"a tone with hiss", test::wavLike(20000, 7, 300), false},
        {"raw tone with hiss", test::wavLike(20000, 8, 300).substr(44), false},
        {"raw tone with much hiss", test::wavLike(30000, 9, 3000).substr(44), false},
    };
    for (const Sound& sound : sounds) {
        for (const std::string password : {"even-pw8", "k3y-Phr4se", "a-twenty-characters!"}) {
            const ResultJudgement right = judgedWith(sound.plain, password, password);
            EXPECT_NE(right.verdict, ResultVerdict::NotOriginal)
                << sound.what << " " << password << ": " << shown(right);
            if (!sound.smooth) {
                continue;
            }
            const int64_t length = static_cast<int64_t>(sound.plain.size());
            const int constant = scheduleConstant(password, length);
            for (std::size_t at = 0; at < password.size(); at += 2) {
                for (const int step : {-2, -1, 1, 2}) {
                    std::string slip = password;
                    slip[at] = static_cast<char>(slip[at] + step);
                    const ResultJudgement j = judgedWith(sound.plain, password, slip);
                    EXPECT_EQ(j.verdict, ResultVerdict::NotOriginal)
                        << sound.what << " slip " << slip << ": " << shown(j);
                    // Keeping the constant, the slip leaves all but one column right.
                    if (scheduleConstant(slip, length) == constant) {
                        EXPECT_EQ(j.slippedColumns, 1) << sound.what << " slip " << slip;
                    }
                }
            }
        }
    }
}

TEST(ResultJudgement, LongProsePasswordSlippedAtOneLetterIsRefused) {
    // A licence's first line as the password: a slip leaves one byte in 76
    // wrong, and every other shifted by one amount.
    const std::string password =
        "Permission is hereby granted, free of charge, to any person obtaining a copy";
    ASSERT_EQ(password.size(), 76U);
    const std::string plain = test::englishText(35149, 21);
    const Slips slips = slipsOf(password, 35149);
    for (const std::vector<std::string>* some : {&slips.keepingConstant, &slips.others}) {
        for (const std::string& slip : *some) {
            const ResultJudgement j = judgedWith(plain, password, slip);
            EXPECT_EQ(j.verdict, ResultVerdict::NotOriginal) << slip << ": " << shown(j);
            EXPECT_EQ(j.slippedColumns, 1) << slip;
        }
    }
    EXPECT_EQ(judgedWith(plain, password, password).verdict, ResultVerdict::Original);
}

TEST(ResultJudgement, NoiseWithoutAKindReadsAsAWrongKeys) {
    for (const std::size_t size : {7U, 14U, 100U, 5000U, 70000U}) {
        const std::string noise = test::randomBytes(size, 40 + static_cast<unsigned>(size));
        const ResultJudgement j = judgeResult(noise, static_cast<int64_t>(size));
        EXPECT_EQ(j.verdict, ResultVerdict::NotOriginal) << size << ": " << shown(j);
    }
    // Two bytes of a kind's header come by chance once in 65536 wrong keys:
    // they vouch for nothing; a whole header with the length it implies does.
    std::string executable = "MZ" + test::randomBytes(3000, 47);
    EXPECT_EQ(judgeResult(executable, 3002).verdict, ResultVerdict::NotOriginal);
    EXPECT_EQ(judgeResult("#!" + test::randomBytes(3000, 48), 3002).verdict,
              ResultVerdict::NotOriginal);
    executable.replace(2, 4, std::string("\xba\x01\x06\x00", 4));  // 3002 = 5 * 512 + 442
    EXPECT_EQ(judgeResult(executable, 3002).verdict, ResultVerdict::TooWeak);
}

}  // namespace
}  // namespace quolt

namespace quolt {
namespace {

// A key that differs from the right one by 2^t times an odd number leaves
// the lowest t bits of every byte as they were, and bytes grouped by the
// position's weight shifted apart: no wrong one-character password of a
// text passes, even those, nor the one that differs by 128 alone.
TEST(ResultJudgement, EveryWrongOneCharacterPasswordIsRefused) {
    for (const std::string& plain :
         {test::englishText(8000, 31), test::csvRows(8000, 32), test::seqOutput(2000)}) {
        const std::string scrambled = test::scrambledWith(plain, "x");
        int accepted = 0;
        for (int code = 0; code < 256; ++code) {
            const std::string typed(1, static_cast<char>(code));
            const int one = 1;
            const std::string result = test::unscrambledWith(scrambled, typed);
            const ResultJudgement j =
                judgeResult(result, static_cast<int64_t>(result.size()), std::span(&one, 1));
            if (typed != "x" && j.verdict != ResultVerdict::NotOriginal) {
                ++accepted;
                ADD_FAILURE() << "key " << code << ": " << shown(j);
            }
        }
        EXPECT_EQ(accepted, 0);
    }
}

// Of a text and every copy of it with each byte shifted by one amount (as a
// repeating password's repetitions give), the text's values sit no worse,
// in any script: a shift can only move some out of the band text holds
// them in.
TEST(ResultJudgement, AShiftedCopyOfTextSitsWorseThanTheText) {
    const std::pair<const char*, std::string> texts[] = {
        {"UTF-8 Russian", test::kinds::russian(8192, 3)},
        {"UTF-8 Chinese", test::kinds::chinese(8192, 4)},
        {"a licence", test::kinds::licence(8192, 5)},
    };
    for (const auto& [what, text] : texts) {
        const double original = valueBits(text);
        for (unsigned shift = 1; shift < 256; ++shift) {
            std::string copy = text;
            for (char& c : copy) {
                c = static_cast<char>(static_cast<unsigned char>(c) + shift);
            }
            ASSERT_TRUE(shiftedCopies(text, copy)) << what << " " << shift;
            EXPECT_GE(original, valueBits(copy)) << what << ", shifted by " << shift;
        }
        EXPECT_FALSE(shiftedCopies(text, text.substr(1) + "x")) << what;
    }
}

}  // namespace
}  // namespace quolt

namespace quolt {
namespace {

// A slip that changes the schedule's constant moves every byte by one
// amount; in a file of a few hundred bytes the bytes under the slipped
// character are too few to tell, but a known kind's header, moved along
// with the rest, still tells the shift.
TEST(ResultJudgement, ASmallFileOfAKindMovedByASlipIsRefused) {
    const std::pair<const char*, std::string> files[] = {
        {"byte code", test::kinds::pyc(170, 1)},
        {"a bitmap", test::kinds::bmp(300, 2)},
        {"an object", test::kinds::elf(400, 3)},
    };
    const std::string password = "k3y-Phr4se";
    for (const auto& [what, plain] : files) {
        EXPECT_NE(judgedWith(plain, password, password).verdict, ResultVerdict::NotOriginal)
            << what;
        const Slips slips = slipsOf(password, static_cast<int64_t>(plain.size()));
        ASSERT_FALSE(slips.others.empty());
        for (const std::string& slip : slips.others) {
            const ResultJudgement j = judgedWith(plain, password, slip);
            EXPECT_EQ(j.verdict, ResultVerdict::NotOriginal)
                << what << " slip " << slip << ": " << shown(j);
        }
    }
}

}  // namespace
}  // namespace quolt
