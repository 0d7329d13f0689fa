// Small files of many kinds, made at test time: what an original of each
// looks like to the judgement of a result, without copying real files.
#pragma once

#include <cstdint>
#include <random>
#include <string>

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

// A tar archive of one member holding `content`, as tar writes it.
inline std::string tarOf(const std::string& name, const std::string& content) {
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
    std::string archive = header + content;
    archive.resize((archive.size() + 511) / 512 * 512, '\0');
    archive += std::string(1024, '\0');
    return archive;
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

}  // namespace quolt::test
