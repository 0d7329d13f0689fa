// Small files of many kinds, made at test time, without copying real files:
// what an original of each looks like to the judgement of a result, and,
// in kinds::, files made from a seed for the search from a file's content
// (tables, encoded data, text in several scripts and encodings, binary
// layouts whose bytes follow the real kind's headers, records and padding).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sample_files.h"

namespace quolt::test {

inline void appendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Words of letters from first to first + letters - 1, in UTF-8.
inline std::string scriptText(std::size_t bytes, uint32_t first, uint32_t letters, unsigned seed,
                              bool spaced = true) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        const int word = 2 + static_cast<int>(random() % 7);
        for (int i = 0; i < word; ++i) {
            // The first letters are the common ones.
            const auto pick = static_cast<uint32_t>(random() % letters);
            appendUtf8(text, first + (random() % 2 == 0 ? pick : pick % (letters / 3 + 1U)));
        }
        if (spaced) {
            text += random() % 9 == 0 ? ".\n" : " ";
        } else if (random() % 8 == 0) {
            appendUtf8(text, 0x3002);  // the ideographic full stop
        }
    }
    text.resize(bytes);
    return text;
}

inline std::string csvRows(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text = "id,date,amount,count\n";
    for (int row = 1; text.size() < bytes; ++row) {
        text += std::to_string(row) + ",2024-" + std::to_string(1 + random() % 12) + "-" +
                std::to_string(1 + random() % 28) + "," + std::to_string(random() % 10000) + "." +
                std::to_string(random() % 100) + "," + std::to_string(random() % 50) + "\n";
    }
    text.resize(bytes);
    return text;
}

inline std::string base64Of(const std::string& bytes) {
    constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                           (uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                           uint32_t{static_cast<unsigned char>(bytes[i + 2])};
        for (int k = 18; k >= 0; k -= 6) {
            text += DIGITS[(n >> k) & 0x3F];
        }
        if (text.size() % 77 == 76) {
            text += '\n';
        }
    }
    return text;
}

inline std::string utf16Of(const std::string& ascii) {
    std::string text = "\xff\xfe";
    for (const char c : ascii) {
        text += c;
        text += '\0';
    }
    return text;
}

// What `seq 1 last` prints.
inline std::string seqOutput(int last) {
    std::string text;
    for (int n = 1; n <= last; ++n) {
        text += std::to_string(n) + "\n";
    }
    return text;
}

inline std::string jsonNumbers(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text = "[";
    while (text.size() < bytes) {
        text += std::to_string(random() % 100000) + "." + std::to_string(random() % 1000) + ", ";
    }
    text.resize(bytes - 1);
    return text + "]";
}

inline void putLittleEndian(std::string& bytes, std::size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// One member of a tar archive holding `content`, as tar writes it: its
// header, then its bytes padded to a block.
inline std::string tarMember(const std::string& name, const std::string& content) {
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    const auto octal = [&](std::size_t at, std::size_t width, uint64_t value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1),
                      static_cast<unsigned long long>(value));
        header.replace(at, width - 1, digits);
    };
    octal(100, 8, 0644);
    octal(108, 8, 1000);
    octal(116, 8, 1000);
    octal(124, 12, content.size());
    octal(136, 12, 1700000000);
    header.replace(148, 8, "        ");
    header[156] = '0';
    header.replace(257, 8,
                   std::string("ustar\0"
                               "00",
                               8));
    header.replace(265, 4, "user");
    header.replace(297, 4, "user");
    unsigned sum = 0;
    for (const char c : header) {
        sum += static_cast<unsigned char>(c);
    }
    char check[8];
    std::snprintf(check, sizeof check, "%06o", sum);
    header.replace(148, 7, std::string(check, 6) + '\0');
    std::string member = header + content;
    member.resize((member.size() + 511) / 512 * 512, '\0');
    return member;
}

// A tar archive of one member holding `content`, with the archive's end.
inline std::string tarOf(const std::string& name, const std::string& content) {
    return tarMember(name, content) + std::string(1024, '\0');
}

// A database's header and a page of rows, in the manner of SQLite.
inline std::string sqliteLike(std::size_t pages, unsigned seed) {
    std::string file(pages * 4096, '\0');
    file.replace(0, 16, std::string("SQLite format 3\0", 16));
    file[16] = 0x10;
    file[18] = 1;
    file[19] = 1;
    file[21] = 64;
    file[22] = 32;
    file[23] = 32;
    std::mt19937 random(seed);
    for (std::size_t page = 1; page < pages; ++page) {
        std::size_t at = page * 4096 + 4096;
        file[page * 4096] = 0x0d;
        while (at > page * 4096 + 200) {
            const std::string row = "\x05\x01\x17\x21" + std::to_string(random() % 100000) +
                                    "user" + std::to_string(random() % 500) + "@example.org";
            at -= row.size();
            file.replace(at, row.size(), row);
        }
    }
    return file;
}

// A WAV file of 16-bit samples: a tone with noise.
inline std::string wavLike(std::size_t samples, unsigned seed, double noise) {
    std::string file(44 + samples * 2, '\0');
    file.replace(0, 4, "RIFF");
    putLittleEndian(file, 4, file.size() - 8, 4);
    file.replace(8, 8, "WAVEfmt ");
    putLittleEndian(file, 16, 16, 4);
    putLittleEndian(file, 20, 1, 2);
    putLittleEndian(file, 22, 1, 2);
    putLittleEndian(file, 24, 44100, 4);
    putLittleEndian(file, 28, 88200, 4);
    putLittleEndian(file, 32, 2, 2);
    putLittleEndian(file, 34, 16, 2);
    file.replace(36, 4, "data");
    putLittleEndian(file, 40, samples * 2, 4);
    std::mt19937 random(seed);
    std::normal_distribution<double> hiss(0, noise);
    for (std::size_t i = 0; i < samples; ++i) {
        const double value = 3000 * std::sin(static_cast<double>(i) * 0.05) + hiss(random);
        putLittleEndian(file, 44 + 2 * i, static_cast<uint64_t>(static_cast<int16_t>(value)), 2);
    }
    return file;
}

// An xz file's header before data that looks random, as compressed data does.
inline std::string xzLike(std::size_t bytes, unsigned seed) {
    return std::string(
               "\xfd"
               "7zXZ\0\0\x04\xe6\xd6\xb4\x46",
               12) +
           randomBytes(bytes - 12, seed);
}

// The kinds the search from a file's content is tried on, made from a seed.

using KindMaker = std::function<std::string(std::size_t bytes, unsigned seed)>;

namespace kinds {

// Appends words picked from a list, with spaces and line ends, until full.
inline std::string wordsFrom(const std::vector<std::string_view>& words, std::size_t bytes,
                             unsigned seed, std::string_view separator = " ") {
    std::mt19937 random(seed);
    std::string text;
    std::size_t line = 0;
    while (text.size() < bytes) {
        const std::string_view word = words[random() % words.size()];
        text += word;
        line += word.size();
        if (line > 60) {
            text += random() % 3 == 0 ? ".\n" : "\n";
            line = 0;
        } else {
            text += separator;
        }
    }
    text.resize(bytes);
    return text;
}

inline void putLittle(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFU);
    }
}

inline std::string csv(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text = "id,name,amount,date\n";
    static constexpr std::array<std::string_view, 6> NAMES = {"alpha", "beta",  "gamma",
                                                              "delta", "omega", "sigma"};
    for (int row = 1; text.size() < bytes; ++row) {
        text += std::to_string(row) + "," + std::string(NAMES[random() % NAMES.size()]) + "," +
                std::to_string(random() % 100000) + "." + std::to_string(random() % 100) +
                ",2024-" + std::to_string(1 + random() % 12) + "-" +
                std::to_string(1 + random() % 28) + "\n";
    }
    text.resize(bytes);
    return text;
}

inline std::string base64(std::size_t bytes, unsigned seed) {
    static constexpr std::string_view DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        for (int i = 0; i < 76; ++i) {
            text += DIGITS[random() % 64];
        }
        text += '\n';
    }
    text.resize(bytes);
    return text;
}

inline std::string russian(std::size_t bytes, unsigned seed) {
    return wordsFrom(
        {"и",   "в",     "не",   "что",  "он",    "на",  "я",     "с",    "это", "письмо",
         "дом", "зимой", "река", "люди", "через", "сад", "утром", "окно", "был", "они"},
        bytes, seed);
}

inline std::string greek(std::size_t bytes, unsigned seed) {
    return wordsFrom({"και", "το", "να", "η", "της", "του", "σε", "με", "που", "για", "σπίτι",
                      "χειμώνα", "ποτάμι", "άνθρωποι", "κήπος", "παράθυρο", "πρωί", "ήταν"},
                     bytes, seed);
}

inline std::string chinese(std::size_t bytes, unsigned seed) {
    return wordsFrom({"的", "一", "是", "不", "了", "人", "我", "在", "有", "他", "这",
                      "中", "大", "来", "上", "国", "个", "到", "说", "们", "为", "子",
                      "和", "你", "地", "出", "道", "也", "时", "年", "，", "。"},
                     bytes, seed, "");
}

inline std::string french(std::size_t bytes, unsigned seed) {
    return wordsFrom(
        {"le",    "de",      "un",      "être", "et",   "à",    "il", "avoir", "ne",   "je",
         "son",   "que",     "se",      "qui",  "ce",   "dans", "en", "du",    "elle", "maison",
         "hiver", "rivière", "fenêtre", "été",  "déjà", "très", "où", "garçon"},
        bytes, seed);
}

// UTF-16 little-endian: a byte-order mark, then letters whose high byte is
// mostly 0 (Latin) or 4 (Cyrillic).
inline std::string utf16(std::size_t bytes, unsigned seed) {
    const std::string latin = wordsFrom(
        {"the", "of", "and", "letter", "house", "winter", "river", "people", "through", "number"},
        bytes / 2, seed);
    std::string out = "\xFF\xFE";
    for (const char c : latin) {
        out += c;
        out += '\0';
    }
    out.resize(bytes, '\0');
    return out;
}

inline std::string seqOutput(std::size_t bytes, unsigned seed) {
    std::string text;
    for (unsigned n = 1 + seed % 7; text.size() < bytes; ++n) {
        text += std::to_string(n) + "\n";
    }
    text.resize(bytes);
    return text;
}

inline std::string python(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text = "import os\nimport sys\n\n";
    while (text.size() < bytes) {
        const std::string n = std::to_string(random() % 500);
        text += "def handle_" + n + "(items, limit=" + n +
                "):\n    \"\"\"Return the items under the limit.\"\"\"\n    result = []\n"
                "    for item in items:\n        if item < limit:\n"
                "            result.append(item)\n    return result\n\n\n";
    }
    text.resize(bytes);
    return text;
}

inline std::string licence(std::size_t bytes, unsigned seed) {
    return wordsFrom(
        {"Permission",    "is",         "hereby",   "granted,", "free",      "of",
         "charge,",       "to",         "any",      "person",   "obtaining", "a",
         "copy",          "of",         "this",     "software", "and",       "associated",
         "documentation", "files",      "the",      "Software", "without",   "restriction,",
         "including",     "limitation", "rights",   "use",      "merge",     "publish",
         "distribute",    "sublicense", "WARRANTY", "OF",       "ANY",       "KIND"},
        bytes, seed);
}

// Text in code page 437: accented letters and box-drawing frames.
inline std::string cp437(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        text += "\xC9" + std::string(30, '\xCD') + "\xBB\r\n\xBA Caf\x82 cr\x8Ame \x85 ";
        text += std::to_string(random() % 1000) +
                " fran\x87"
                "ais   \xBA\r\n\xC8" +
                std::string(30, '\xCD') + "\xBC\r\n";
    }
    text.resize(bytes);
    return text;
}

// A database page: a header, cell pointers, then records of small integers
// and short strings packed from the end, free space as zero bytes.
inline std::string sqlitePage(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string out = std::string("SQLite format 3") + '\0';
    putLittle(out, 0x1000, 2);
    while (out.size() < 100) {
        out += static_cast<char>(out.size() % 7 == 0 ? 1 : 0);
    }
    while (out.size() < bytes) {
        std::string page(4096, '\0');
        page[0] = '\x0D';
        std::size_t end = page.size();
        for (int cell = 0; cell < 60 && end > 400; ++cell) {
            const std::string record =
                std::string("\x04\x01\x11\x01", 4) + static_cast<char>(random() % 100) + "name" +
                std::to_string(random() % 1000) + static_cast<char>(random() % 4);
            end -= record.size();
            page.replace(end, record.size(), record);
            page[8 + 2 * static_cast<std::size_t>(cell)] = static_cast<char>(end >> 8);
            page[9 + 2 * static_cast<std::size_t>(cell)] = static_cast<char>(end & 0xFF);
        }
        out += page;
    }
    out.resize(bytes);
    return out;
}

// A tar archive of small text files: 512-byte headers, contents padded with
// zero bytes to 512.
inline std::string tar(std::size_t bytes, unsigned seed) {
    std::string out;
    for (unsigned n = 0; out.size() < bytes; ++n) {
        const std::string content = wordsFrom(
            {"the", "of", "and", "letter", "house", "winter", "river", "people", "kept", "number"},
            300 + (seed + n * 37) % 700, seed + n);
        out += tarMember("notes/file" + std::to_string(n) + ".txt", content);
    }
    out.resize(bytes);
    return out;
}

// Byte code: a magic number, then marshalled constants, names and opcodes.
inline std::string pyc(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string out("\x6F\x0D\x0D\x0A\0\0\0\0", 8);
    putLittle(out, 1700000000 + seed, 4);
    putLittle(out, 4321, 4);
    static constexpr std::array<std::string_view, 8> NAMES = {"append", "result", "items", "limit",
                                                              "handle", "range",  "len",   "print"};
    while (out.size() < bytes) {
        out += "\xE3";
        putLittle(out, random() % 4, 4);
        out += "\x97\x00\x7C\x00\x64\x01\x6B\x02\x00\x00\x72\x02";
        out += static_cast<char>(0x74 + random() % 4);
        out += '\0';
        out += "\xDA";
        const std::string_view name = NAMES[random() % NAMES.size()];
        out += static_cast<char>(name.size());
        out += name;
        out += "\xE9";
        putLittle(out, random() % 300, 4);
    }
    out.resize(bytes);
    return out;
}

// A bitmap: the file and information headers, then rows of a few colours of
// a picture in blocks, each row padded to four bytes.
inline std::string bmp(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string out = "BM";
    putLittle(out, bytes, 4);
    putLittle(out, 0, 4);
    putLittle(out, 54, 4);
    putLittle(out, 40, 4);
    putLittle(out, 101, 4);
    putLittle(out, 100, 4);
    putLittle(out, 0x180001, 4);
    out.resize(54, '\0');
    static constexpr std::array<uint32_t, 5> COLOURS = {0xFFFFFF, 0x2040A0, 0x10C010, 0xE0E0E0,
                                                        0x000000};
    uint32_t colour = COLOURS[0];
    for (int x = 0; out.size() < bytes; ++x) {
        if (x % 13 == 0) {
            colour = COLOURS[random() % COLOURS.size()];
        }
        putLittle(out, colour, 3);
        if (x % 101 == 100) {
            out += '\0';
        }
    }
    out.resize(bytes);
    return out;
}

// An executable and linkable object: its header, then machine code of a few
// common instructions, a string table and zero padding.
inline std::string elf(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(
        "\x7F"
        "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0",
        24);
    out.resize(64, '\0');
    static constexpr std::array<std::string_view, 8> CODE = {
        "\x48\x89\xE5", "\x48\x83\xEC\x10",     "\x89\x7D\xFC",
        "\x8B\x45\xFC", "\xE8\x00\x00\x00\x00", "\x5D",
        "\xC3",         "\x48\x8B\x05"};
    while (out.size() < bytes) {
        for (int i = 0; i < 200; ++i) {
            out += CODE[random() % CODE.size()];
            if (random() % 5 == 0) {
                putLittle(out, random() % 4096, 4);
            }
        }
        out += std::string(16 + random() % 48, '\0');
        out += std::string("\0memcpy\0strlen\0printf\0__libc_start_main\0", 40);
    }
    out.resize(bytes);
    return out;
}

// The RIFF header of a sound file of `bytes` bytes: 16-bit mono samples at
// 22,050 a second.
inline std::string waveHeader(std::size_t bytes) {
    std::string out = "RIFF";
    putLittle(out, bytes - 8, 4);
    out += "WAVEfmt ";
    putLittle(out, 16, 4);
    putLittle(out, 0x10001, 4);
    putLittle(out, 22050, 4);
    putLittle(out, 44100, 4);
    putLittle(out, 0x100002, 4);
    out += "data";
    putLittle(out, bytes - 44, 4);
    return out;
}

// Sound: a RIFF header, then 16-bit little-endian samples of a few mixed
// tones at a moderate level.
inline std::string wav(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string out = waveHeader(bytes);
    const double pitch = 0.01 + 0.002 * (seed % 7);
    for (int t = 0; out.size() < bytes; ++t) {
        const double level = 3000 * std::sin(pitch * t) + 1200 * std::sin(0.37 * pitch * t) +
                             static_cast<double>(random() % 200);
        putLittle(out, static_cast<uint16_t>(static_cast<int16_t>(level)), 2);
    }
    out.resize(bytes);
    return out;
}

// A message catalogue in the manner of GNU gettext: a header, then the
// tables of the lengths and offsets of the original and translated strings
// (32-bit little-endian, each offset the one before plus the length before
// plus 1), then the strings. The offsets' low bytes are spread evenly; only
// their sequence shows them.
inline std::string moCatalogue(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    const std::size_t messages = bytes / 16 + 8;
    std::string out;
    putLittle(out, 0x950412DE, 4);
    putLittle(out, 0, 4);
    putLittle(out, messages, 4);
    putLittle(out, 28, 4);
    putLittle(out, 28 + 8 * messages, 4);
    putLittle(out, 0, 4);
    putLittle(out, 28 + 16 * messages, 4);
    std::vector<std::size_t> lengths(2 * messages);
    for (std::size_t& length : lengths) {
        length = 4 + random() % (random() % 16 == 0 ? 300 : 80);
    }
    std::size_t offset = 28 + 16 * messages + 3000 + seed % 500;
    for (const std::size_t length : lengths) {
        putLittle(out, length, 4);
        putLittle(out, offset, 4);
        offset += length + 1;
    }
    out += wordsFrom({"file", "cannot", "open", "the", "directory", "%s", "not", "found", "Datei",
                      "kann", "nicht", "werden", "Verzeichnis", "gefunden"},
                     bytes, seed, " ");
    out.resize(bytes);
    return out;
}

// Sound without noise: a RIFF header, then 16-bit little-endian samples of
// two mixed tones, as a tone generator writes them. The samples' low bytes
// are spread evenly; their third differences are small.
inline std::string sineSamples(std::size_t bytes, unsigned seed) {
    std::string out = waveHeader(bytes);
    const double first = 0.10 + 0.01 * (seed % 5);
    const double second = 1.5 * first;
    for (int t = 0; out.size() < bytes; ++t) {
        const double level = 6000 * std::sin(first * t) + 2000 * std::sin(second * t);
        putLittle(out, static_cast<uint16_t>(static_cast<int16_t>(level)), 2);
    }
    out.resize(bytes);
    return out;
}

}  // namespace kinds
}  // namespace quolt::test
