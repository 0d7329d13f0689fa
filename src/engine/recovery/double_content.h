// The pairs of passwords of a double scramble from its content alone. The
// two passwords' shifts add up, so a double scramble is one scramble whose
// key has period lcm(L1, L2), its byte j being K1(j mod L1) + K2(j mod L2),
// and whose constant is c1 + c2. The file's own model finds that key
// (content_model.h); its bytes then tie the two passwords' bytes by sums,
// which leave one value open for each residue modulo gcd(L1, L2). Each
// choice gives another pair and, through the key schedules, another
// constant: another shift of the whole result. What is left to decide is
// the shift; every pair that gives it gives the very same file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content_model.h"
#include "known_equation.h"
#include "recovery_types.h"

namespace quolt {

// The periods the one key of a pair of lengths in the range can have:
// every lcm(L1, L2) and its divisors, ascending.
std::vector<int> pairPeriods(LengthRange lengths);

// The one key of a double scramble of a pair in the range, from the
// file's first bytes (findKeysByContent over pairPeriods): the shorter
// periods first, the longer only while none is found, as the longer take
// longest and a key's multiples fit as well as itself.
std::vector<ContentKey> findPairKeys(std::string_view sample, LengthRange lengths,
                                     const SearchHooks& hooks);

// Where a key found is one password's part of the joint key (the other's
// shifts still in what it leaves, so that no shift of its result reads as
// an original): the joint keys, the other part found in what each key
// leaves. Empty when none is.
std::vector<ContentKey> findJoinedKeys(std::string_view sample, LengthRange lengths,
                                       const std::vector<ContentKey>& keys,
                                       const SearchHooks& hooks);

struct PasswordPair {
    std::string first;
    std::string second;
};

// The pairs the one key splits into, by the constant each gives.
struct KeySplits {
    // The pairs of lengths (first <= second) the key splits into.
    std::vector<std::pair<int, int>> lengths;
    // For each constant c1 + c2, the pair that gives it: of printable
    // characters where any is, else of any bytes but NUL and the line ends;
    // then of the shortest lengths.
    std::array<std::optional<PasswordPair>, CONSTANTS> byConstant;
    // How many pairs of lengths give each constant.
    std::array<int, CONSTANTS> lengthsGiving{};
};

// The splits of a key (as findKeysByContent gives it: its shortest period)
// into pairs of lengths in the range, for a file of fileLength bytes.
KeySplits splitKey(std::string_view key, int64_t fileLength, LengthRange lengths);

// The bytes unscrambled with the key and a constant of 0; the result of a
// constant c is these bytes, each less c. bytes[0] is at file offset
// firstOffset.
std::string unshiftedResult(std::string_view bytes, std::string_view key, int64_t firstOffset = 0);

// The shift of the result the judgement prefers, of those the constants
// give: a header of a known kind where exactly one shift begins as one,
// else text whose values sit far better than at any other shift. Binary
// content without a header leaves it undecided.
struct ShiftChoice {
    // The constants, those whose results' values sit best first.
    std::vector<unsigned> ranked;
    std::optional<unsigned> chosen;  // none when undecided
    std::string why;                 // how it was chosen
};

// unshifted is the start of unshiftedResult over the file's first bytes.
ShiftChoice chooseShift(std::string_view unshifted, int64_t fileLength,
                        const std::vector<unsigned>& constants, const SearchHooks& hooks);

}  // namespace quolt
