// Files the recovery tests make for themselves: prose from a word list,
// a program-like text, random bytes, random printable passwords, and a
// file scrambled as the program scrambles it.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "key_schedule.h"
#include "transform.h"

namespace quolt::test {

// Sentences of common English words, with capitals, commas, full stops
// and line ends, as much as asked for.
inline std::string englishText(std::size_t bytes, unsigned seed) {
    // Every entry starts with a small letter, which the capital at a sentence start relies on. The
    // size is fixed at 64: with fewer words listed, the rest would be empty views and could be
    // drawn too.
    static constexpr std::array<std::string_view, 64> WORDS = {
        "the",     "of",     "and",     "to",      "in",      "a",       "is",     "that",
        "for",     "it",     "as",      "was",     "with",    "be",      "by",     "on",
        "not",     "he",     "this",    "are",     "or",      "his",     "from",   "at",
        "which",   "but",    "have",    "an",      "had",     "they",    "you",    "were",
        "their",   "one",    "all",     "we",      "can",     "her",     "has",    "there",
        "been",    "if",     "more",    "when",    "will",    "would",   "who",    "so",
        "people",  "letter", "house",   "winter",  "morning", "garden",  "river",  "window",
        "quietly", "found",  "journey", "between", "because", "through", "number", "kept"};
    // The standard fixes this generator's numbers, and they are reduced with % rather than a
    // library distribution, so a seed gives the same text with any standard library.
    std::mt19937 random(seed);
    std::string text;
    bool sentenceStart = true;
    std::size_t lineLength = 0;
    while (text.size() < bytes) {
        std::string word(WORDS[random() % WORDS.size()]);
        if (sentenceStart) {
            // ASCII arithmetic: 't' - 'a' + 'A' is 'T'.
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        text += word;
        lineLength += word.size();
        // One draw of 0 to 11 settles the punctuation: 0 ends the sentence, 1 puts a comma, the
        // other ten add nothing.
        const auto end = random() % 12;
        sentenceStart = end == 0;
        text += end == 0 ? "." : end == 1 ? "," : "";
        // Checked only after a whole word, so a line may run past 64 but a word is not split by
        // its end.
        if (lineLength > 64) {
            text += "\n";
            lineLength = 0;
        } else {
            text += " ";
            ++lineLength;
        }
    }
    // The last word usually overshoots; the cut gives the exact size, perhaps in mid-word.
    text.resize(bytes);
    return text;
}

// Lines of a small program, repeated with changing names and numbers.
inline std::string programText(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        // One draw from 0 to 999 serves both the function's name and its starting total.
        const std::string n = std::to_string(random() % 1000);
        text += "int count" + n + "(const char* text) {\n    int total = " + n +
                ";\n    for (int i = 0; text[i] != 0; ++i) {\n        total += text[i] == ' ';\n"
                "    }\n    return total; // spaces\n}\n\n";
    }
    text.resize(bytes);
    return text;
}

// One draw per byte, so with the same seed a shorter result is the beginning of a longer one.
inline std::string randomBytes(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(bytes, '\0');
    for (char& byte : data) {
        byte = static_cast<char>(random() & 0xFFU);
    }
    return data;
}

// Letters, digits and the punctuation on a keyboard.
inline std::string printablePassword(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string password(length, ' ');
    for (char& c : password) {
        // '!' is 33, so remainders 0 to 93 give 33 to 126 ('~'): no space and no control byte.
        c = static_cast<char>('!' + random() % 94);
    }
    return password;
}

inline std::string scrambledWith(const std::string& plain, const std::string& password) {
    std::string data = plain;
    // The schedule takes the data's full length as well as the password.
    const ShiftTable table = makeShiftTable(
        deriveKeySchedule(password, static_cast<int64_t>(data.size())), Direction::Scramble);
    applyShifts(reinterpret_cast<unsigned char*>(data.data()), data.size(), 0, table);
    return data;
}

inline std::string unscrambledWith(const std::string& scrambled, const std::string& password) {
    std::string data = scrambled;
    // Scrambling keeps the length, so the same password leads to the same schedule here; only the
    // direction differs.
    const ShiftTable table = makeShiftTable(
        deriveKeySchedule(password, static_cast<int64_t>(data.size())), Direction::Unscramble);
    applyShifts(reinterpret_cast<unsigned char*>(data.data()), data.size(), 0, table);
    return data;
}

}  // namespace quolt::test
