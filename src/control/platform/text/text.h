// Text operations on the program's strings (code page 437 bytes, 1-based
// positions). None of them touches the console. Those that can fail raise an
// OperationFailure in exactly the cases listed with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quolt {

// Strings of the program: code page 437 bytes, positions 1-based.
using Text = std::string;

// Blanks are the space character only.
constexpr char BLANK = ' ';

int textLength(std::string_view s);

// a..z and the seven code page 437 letters with capitals (ä ö ü é ñ å ç)
// made capitals; every other byte unchanged.
Text upperCase(std::string_view s);
// The capital of one byte, as upperCase.
unsigned char upperCaseByte(unsigned char c);

Text trimLeft(std::string_view s);   // without leading spaces (code 32 only)
Text trimRight(std::string_view s);  // without trailing spaces (code 32 only)

// Position of the first occurrence of pattern at or after start; 0 if none,
// if s is empty or start > length of s; start itself for an empty pattern.
// Fails: start < 1.
int findText(int start, std::string_view s, std::string_view pattern);

Text leftPart(std::string_view s, int n);            // fails: n < 0
Text rightPart(std::string_view s, int n);           // fails: n < 0
Text midPart(std::string_view s, int start);         // fails: start < 1
Text midPart(std::string_view s, int start, int n);  // fails: start < 1, n < 0

// Leading blanks (space, tab, line feed), optional sign, digits with at most
// one decimal point, optional exponent (E, e, D or d); 0 when no digit.
double numericValue(std::string_view s);

}  // namespace quolt
