#include "text.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "operation_failure.h"

namespace quolt {

int textLength(std::string_view s) { return static_cast<int>(s.size()); }

unsigned char upperCaseByte(unsigned char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned char>(c - 'a' + 'A');
    }
    switch (c) {
        case 132: return 142;  // ä
        case 148: return 153;  // ö
        case 129: return 154;  // ü
        case 130: return 144;  // é
        case 164: return 165;  // ñ
        case 134: return 143;  // å
        case 135: return 128;  // ç
        default: return c;
    }
}

Text upperCase(std::string_view s) {
    Text out(s);
    for (char& c : out) {
        c = static_cast<char>(upperCaseByte(static_cast<unsigned char>(c)));
    }
    return out;
}

Text trimLeft(std::string_view s) {
    const auto first = s.find_first_not_of(BLANK);
    return first == std::string_view::npos ? Text{} : Text(s.substr(first));
}

Text trimRight(std::string_view s) {
    const auto last = s.find_last_not_of(BLANK);
    return last == std::string_view::npos ? Text{} : Text(s.substr(0, last + 1));
}

int findText(int start, std::string_view s, std::string_view pattern) {
    if (start < 1) {
        throw OperationFailure{};
    }
    const auto from = static_cast<std::size_t>(start);
    // Tested before the empty pattern, so an empty pattern in an empty s gives 0, not start.
    if (s.empty() || from > s.size()) {
        return 0;
    }
    if (pattern.empty()) {
        return start;
    }
    // A start of 3 searches from index 2, and a hit at index 4 returns 5; 0 stays free for no
    // match.
    const auto at = s.find(pattern, from - 1);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

Text leftPart(std::string_view s, int n) {
    if (n < 0) {
        throw OperationFailure{};
    }
    // substr clamps the count, so an n beyond the end gives all of s.
    return Text(s.substr(0, static_cast<std::size_t>(n)));
}

Text rightPart(std::string_view s, int n) {
    if (n < 0) {
        throw OperationFailure{};
    }
    const auto count = static_cast<std::size_t>(n);
    // Compared first because size minus a larger count would wrap around. For "abc" and 2, the cut
    // starts at index 1.
    return count >= s.size() ? Text(s) : Text(s.substr(s.size() - count));
}

Text midPart(std::string_view s, int start) {
    if (start < 1) {
        throw OperationFailure{};
    }
    const auto from = static_cast<std::size_t>(start) - 1;
    // Past the end substr would throw std::out_of_range, which failureOf does not catch.
    return from >= s.size() ? Text{} : Text(s.substr(from));
}

Text midPart(std::string_view s, int start, int n) {
    if (n < 0) {
        throw OperationFailure{};
    }
    // For "abcdef", 3 and 2, the inner call gives "cdef" and leftPart keeps "cd".
    return leftPart(midPart(s, start), n);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double numericValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) {
        ++i;
    }
    // Collect the number's own characters and hand them to strtod, which
    // reads exactly this grammar once the exponent letter is normalised.
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        number += s[i++];
    }
    bool digits = false;
    bool point = false;
    while (i < s.size()) {
        if (isDigit(s[i])) {
            digits = true;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += s[i++];
    }
    if (!digits) {
        return 0.0;
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            exponent += s[j++];
        }
        const std::size_t firstDigit = j;
        while (j < s.size() && isDigit(s[j])) {
            exponent += s[j++];
        }
        // An exponent without digits is dropped: "5E+" gives 5, while "2D3" becomes "2e3", 2000.
        if (j > firstDigit) {
            number += exponent;
        }
    }
    // strtod takes its decimal point from LC_NUMERIC, so "." relies on the C locale's numbers.
    // Overflow returns HUGE_VAL, not a failure.
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace quolt
