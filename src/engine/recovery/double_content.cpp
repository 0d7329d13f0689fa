#include "double_content.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <numeric>

#include "lengths_in_parallel.h"
#include "result_judgement.h"
#include "schedule_constant.h"
#include "sum_ties.h"

namespace quolt {
namespace {

constexpr int WEIGHTED_SUM_MODULUS = 311;
// The periods of a double scramble's key are searched in stages up to these.
constexpr std::array<int, 4> PERIOD_STAGES{32, 128, 512, 1 << 30};
// The bytes of each shifted result that are judged.
constexpr std::size_t SHIFT_JUDGED_BYTES = 8192;
// Text's values must sit this much better a byte than at any other shift.
constexpr double VALUE_MARGIN_A_BYTE = 0.05;

bool passwordByte(unsigned value) { return value != 0 && value != '\n' && value != '\r'; }

bool printableByte(unsigned value) { return value >= ' ' && value <= '~'; }

bool printablePair(const PasswordPair& pair) {
    const auto printable = [](char c) { return printableByte(static_cast<unsigned char>(c)); };
    return std::all_of(pair.first.begin(), pair.first.end(), printable) &&
           std::all_of(pair.second.begin(), pair.second.end(), printable);
}

// Ties the two passwords' bytes by the key's bytes over the pair's period;
// false when the key does not split into the pair of lengths.
bool tieKey(SumTies& ties, std::string_view key, int first, int second) {
    ties.reset();
    const int period = std::lcm(first, second);
    const auto keyPeriod = static_cast<int>(key.size());
    if (period % keyPeriod != 0) {
        return false;
    }
    for (int j = 0; j < period; ++j) {
        const auto sum = static_cast<unsigned char>(key[static_cast<std::size_t>(j % keyPeriod)]);
        if (!ties.tie(j % first, first + j % second, sum)) {
            return false;
        }
    }
    return true;
}

// One group of tied bytes: for each value of its root, whether its bytes may
// stand in a password, whether they are printable, and what they add to
// each password's weighted sum.
struct GroupValues {
    std::vector<int> bytes;  // the bytes of the two passwords in the group
    std::array<bool, CONSTANTS> allowed{};
    std::array<bool, CONSTANTS> printable{};
    std::array<int, CONSTANTS> firstSum{};
    std::array<int, CONSTANTS> secondSum{};
};

// The groups of the ties, the one of the passwords' first bytes first.
std::vector<GroupValues> groupsOf(SumTies& ties, int first, int second) {
    std::vector<int> roots;
    std::vector<GroupValues> groups;
    for (int x = 0; x < first + second; ++x) {
        const int root = ties.find(x);
        const auto at =
            static_cast<std::size_t>(std::find(roots.begin(), roots.end(), root) - roots.begin());
        if (at == roots.size()) {
            roots.push_back(root);
            groups.emplace_back();
        }
        groups[at].bytes.push_back(x);
    }
    for (GroupValues& group : groups) {
        for (unsigned value = 0; value < CONSTANTS; ++value) {
            bool allowed = true;
            bool printable = true;
            int firstSum = 0;
            int secondSum = 0;
            for (const int x : group.bytes) {
                const unsigned byte = ties.valueOf(x, value);
                allowed = allowed && passwordByte(byte);
                printable = printable && printableByte(byte);
                (x < first ? firstSum : secondSum) +=
                    static_cast<int>(byte) * (x < first ? x + 1 : x - first + 1);
            }
            group.allowed[value] = allowed;
            group.printable[value] = printable;
            group.firstSum[value] = firstSum % WEIGHTED_SUM_MODULUS;
            group.secondSum[value] = secondSum % WEIGHTED_SUM_MODULUS;
        }
    }
    return groups;
}

// The pair of the groups' root values.
PasswordPair pairOf(SumTies& ties, const std::vector<GroupValues>& groups,
                    const std::vector<unsigned>& values, int first, int second) {
    PasswordPair pair{std::string(static_cast<std::size_t>(first), '\0'),
                      std::string(static_cast<std::size_t>(second), '\0')};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const int x : groups[g].bytes) {
            const auto byte = static_cast<char>(ties.valueOf(x, values[g]));
            (x < first ? pair.first[static_cast<std::size_t>(x)]
                       : pair.second[static_cast<std::size_t>(x - first)]) = byte;
        }
    }
    return pair;
}

// A value of the group its bytes may take, printable where one is; false
// when there is none.
bool heldValue(const GroupValues& group, unsigned& value) {
    for (const bool printable : {true, false}) {
        for (unsigned v = 0; v < CONSTANTS; ++v) {
            if (group.allowed[v] && (!printable || group.printable[v])) {
                value = v;
                return true;
            }
        }
    }
    return false;
}

// The schedules' constant tables of every length, made when first asked for.
class ConstantTables {
  public:
    explicit ConstantTables(int64_t fileLength) : fileLength_(fileLength) {}
    ConstantTable& of(int length) {
        const auto at = static_cast<std::size_t>(length);
        if (tables_.size() <= at) {
            tables_.resize(at + 1);
        }
        if (!tables_[at]) {
            tables_[at] = std::make_unique<ConstantTable>(length, fileLength_);
        }
        return *tables_[at];
    }

  private:
    int64_t fileLength_;
    std::vector<std::unique_ptr<ConstantTable>> tables_;
};

// The values of the first two groups that are tried; the others are held
// at one value each: 65,536 choices reach every constant there is to reach.
struct SplitSearch {
    SumTies ties;
    std::vector<GroupValues> groups;
    std::vector<unsigned> values;
    int first = 0;
    int second = 0;
    std::array<bool, CONSTANTS> reached{};
    // What the groups held at one value add.
    int heldFirstSum = 0;
    int heldSecondSum = 0;
    bool heldPrintable = true;
};

// Records the pair of the values tried, for the constant it gives, where it
// is better than the one recorded.
void recordChoice(SplitSearch& search, ConstantTables& tables, KeySplits& splits) {
    int firstSum = search.heldFirstSum;
    int secondSum = search.heldSecondSum;
    bool printable = search.heldPrintable;
    for (std::size_t g = 0; g < search.groups.size() && g < 2; ++g) {
        firstSum += search.groups[g].firstSum[search.values[g]];
        secondSum += search.groups[g].secondSum[search.values[g]];
        printable = printable && search.groups[g].printable[search.values[g]];
    }
    const auto firstCode = static_cast<int>(search.ties.valueOf(0, search.values[0]));
    const auto secondCode = static_cast<int>(search.ties.valueOf(search.first, search.values[0]));
    const int c1 = tables.of(search.first).constantFor(firstCode, firstSum % WEIGHTED_SUM_MODULUS);
    const int c2 =
        tables.of(search.second).constantFor(secondCode, secondSum % WEIGHTED_SUM_MODULUS);
    const auto constant = static_cast<std::size_t>((c1 + c2) & 0xFF);
    if (!search.reached[constant]) {
        search.reached[constant] = true;
        ++splits.lengthsGiving[constant];
    }
    std::optional<PasswordPair>& held = splits.byConstant[constant];
    if (!held || (printable && !printablePair(*held))) {
        held = pairOf(search.ties, search.groups, search.values, search.first, search.second);
    }
}

// Every constant the pair of lengths reaches, with its pair.
void splitInto(std::string_view key, int first, int second, ConstantTables& tables,
               KeySplits& splits) {
    SplitSearch search{SumTies(first + second), {}, {}, first, second, {}};
    if (!tieKey(search.ties, key, first, second)) {
        return;
    }
    search.groups = groupsOf(search.ties, first, second);
    search.values.assign(search.groups.size(), 0);
    for (std::size_t g = 2; g < search.groups.size(); ++g) {
        GroupValues& group = search.groups[g];
        unsigned& value = search.values[g];
        if (!heldValue(group, value)) {
            return;
        }
        search.heldFirstSum += group.firstSum[value];
        search.heldSecondSum += group.secondSum[value];
        search.heldPrintable = search.heldPrintable && group.printable[value];
    }
    splits.lengths.emplace_back(first, second);
    const unsigned secondValues = search.groups.size() > 1 ? CONSTANTS : 1;
    for (unsigned v0 = 0; v0 < CONSTANTS; ++v0) {
        if (!search.groups[0].allowed[v0]) {
            continue;
        }
        search.values[0] = v0;
        for (unsigned v1 = 0; v1 < secondValues; ++v1) {
            if (secondValues > 1 && !search.groups[1].allowed[v1]) {
                continue;
            }
            if (secondValues > 1) {
                search.values[1] = v1;
            }
            recordChoice(search, tables, splits);
        }
    }
}

// Whether a key's period divides another's: the part of a pair's key that
// one password makes (with the other's shifts, the columns of either
// password's period read alike too).
bool partOfAnother(const ContentKey& key, const std::vector<ContentKey>& keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const ContentKey& other) {
        return other.key.size() > key.key.size() && other.key.size() % key.key.size() == 0;
    });
}

// The periods a key joins with: the other password's part, found in the
// bytes the key leaves (a single scramble by the other password, where the
// key is one password's part of the joint key).
void peeledPeriods(std::string_view sample, const std::vector<int>& periods, const ContentKey& key,
                   const SearchHooks& hooks, std::vector<int>& joint) {
    const std::string left = unshiftedResult(sample, key.key);
    const auto period = static_cast<int>(key.key.size());
    const auto end = std::upper_bound(periods.begin(), periods.end(), PERIOD_STAGES[0]);
    const std::vector<int> shorter(periods.begin(), end);
    for (const ContentKey& other : findKeysByContentOf(left, shorter, hooks)) {
        const int both = std::lcm(period, static_cast<int>(other.key.size()));
        if (both > period && std::binary_search(periods.begin(), periods.end(), both)) {
            joint.push_back(both);
        }
    }
}

// The keys found, with the keys of the periods that two of them make
// together (the two passwords' parts found alone), the parts left out.
std::vector<ContentKey> wholeKeys(std::string_view sample, const std::vector<int>& periods,
                                  std::vector<ContentKey> keys, const SearchHooks& hooks) {
    std::vector<int> joint;
    for (const ContentKey& a : keys) {
        for (const ContentKey& b : keys) {
            const int both =
                std::lcm(static_cast<int>(a.key.size()), static_cast<int>(b.key.size()));
            if (both > static_cast<int>(std::max(a.key.size(), b.key.size())) &&
                std::binary_search(periods.begin(), periods.end(), both)) {
                joint.push_back(both);
            }
        }
    }
    if (!joint.empty()) {
        for (ContentKey& key : findKeysByContentOf(sample, joint, hooks)) {
            keys.push_back(std::move(key));
        }
    }
    std::vector<ContentKey> whole;
    for (const ContentKey& key : keys) {
        const bool again = std::any_of(whole.begin(), whole.end(),
                                       [&](const ContentKey& k) { return k.key == key.key; });
        if (!again && !partOfAnother(key, keys)) {
            whole.push_back(key);
        }
    }
    return whole;
}

}  // namespace

std::vector<int> pairPeriods(LengthRange lengths) {
    std::vector<bool> period;
    for (int first = lengths.shortest; first <= lengths.longest; ++first) {
        for (int second = first; second <= lengths.longest; ++second) {
            const auto both = static_cast<std::size_t>(std::lcm(first, second));
            period.resize(std::max(period.size(), both + 1));
            period[both] = true;
        }
    }
    std::vector<int> periods;
    for (std::size_t p = 1; p < period.size(); ++p) {
        for (std::size_t multiple = p; multiple < period.size(); multiple += p) {
            if (period[multiple]) {
                periods.push_back(static_cast<int>(p));
                break;
            }
        }
    }
    return periods;
}

std::vector<ContentKey> findPairKeys(std::string_view sample, LengthRange lengths,
                                     const SearchHooks& hooks) {
    const std::vector<int> periods = pairPeriods(lengths);
    SearchHooks quiet = hooks;
    quiet.progress = nullptr;
    std::size_t from = 0;
    for (std::size_t stage = 0; stage < PERIOD_STAGES.size(); ++stage) {
        if (hooks.progress) {
            hooks.progress(static_cast<int>(stage), static_cast<int>(PERIOD_STAGES.size()));
        }
        const auto end = std::upper_bound(periods.begin() + static_cast<std::ptrdiff_t>(from),
                                          periods.end(), PERIOD_STAGES[stage]);
        const auto to = static_cast<std::size_t>(end - periods.begin());
        std::vector<ContentKey> keys = findKeysByContentOf(
            sample, std::span<const int>(periods).subspan(from, to - from), quiet);
        if (!keys.empty()) {
            return wholeKeys(sample, periods, std::move(keys), quiet);
        }
        from = to;
    }
    return {};
}

std::vector<ContentKey> findJoinedKeys(std::string_view sample, LengthRange lengths,
                                       const std::vector<ContentKey>& keys,
                                       const SearchHooks& hooks) {
    const std::vector<int> periods = pairPeriods(lengths);
    std::vector<int> joint;
    for (const ContentKey& key : keys) {
        peeledPeriods(sample, periods, key, hooks, joint);
    }
    std::vector<ContentKey> joined;
    if (!joint.empty()) {
        const std::vector<ContentKey> found = findKeysByContentOf(sample, joint, hooks);
        std::copy_if(found.begin(), found.end(), std::back_inserter(joined),
                     [&](const ContentKey& key) { return !partOfAnother(key, found); });
    }
    return joined;
}

KeySplits splitKey(std::string_view key, int64_t fileLength, LengthRange lengths) {
    std::vector<std::pair<int, int>> pairs;
    for (int first = lengths.shortest; first <= lengths.longest; ++first) {
        for (int second = first; second <= lengths.longest; ++second) {
            pairs.emplace_back(first, second);
        }
    }
    // The shortest pairs first: a pair is kept for a constant unless a later
    // one is printable where it is not.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.first + a.second < b.first + b.second;
    });
    KeySplits splits;
    ConstantTables tables(fileLength);
    for (const auto& [first, second] : pairs) {
        splitInto(key, first, second, tables, splits);
    }
    return splits;
}

std::string unshiftedResult(std::string_view bytes, std::string_view key, int64_t firstOffset) {
    std::string result(bytes);
    const auto period = static_cast<int64_t>(key.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        const int64_t offset = firstOffset + static_cast<int64_t>(i);
        const auto code =
            static_cast<unsigned char>(key[static_cast<std::size_t>(offset % period)]);
        const auto weight = static_cast<unsigned>(positionWeight(offset + 1));
        result[i] =
            static_cast<char>((static_cast<unsigned char>(result[i]) + weight * code) & 0xFFU);
    }
    return result;
}

namespace {

struct ScoredShift {
    unsigned constant = 0;
    ResultJudgement judgement;
    double valueBits = 0;
};

std::string shifted(std::string_view unshifted, unsigned constant) {
    std::string result(unshifted);
    for (char& byte : result) {
        byte = static_cast<char>((static_cast<unsigned char>(byte) - constant) & 0xFFU);
    }
    return result;
}

bool readsAsText(const ScoredShift& s) {
    return s.judgement.kind.find("text") != std::string::npos;
}

// The one shift whose result begins as a known kind, beyond chance; or none.
std::optional<std::size_t> headedShift(const std::vector<ScoredShift>& scored) {
    std::optional<std::size_t> headed;
    for (std::size_t i = 0; i < scored.size(); ++i) {
        const double bits = scored[i].judgement.headerBits;
        if (bits < HEADER_BITS) {
            continue;
        }
        if (headed && scored[*headed].judgement.headerBits == bits) {
            return std::nullopt;  // two alike: the header does not decide
        }
        if (!headed || bits > scored[*headed].judgement.headerBits) {
            headed = i;
        }
    }
    return headed;
}

// Of the shifts whose results read as originals (the judgement tells text
// moved by a shift, and a known kind's header moved, from the original),
// the one whose result reads as text alone, or the text whose values sit far
// better than any other's.
std::optional<std::size_t> textShiftOf(const std::vector<ScoredShift>& scored, std::size_t judged) {
    std::vector<std::size_t> originals;
    for (std::size_t i = 0; i < scored.size(); ++i) {
        if (scored[i].judgement.verdict != ResultVerdict::NotOriginal) {
            originals.push_back(i);
        }
    }
    if (originals.empty() || !readsAsText(scored[originals[0]])) {
        return std::nullopt;
    }
    if (originals.size() == 1) {
        return originals[0];
    }
    // scored is sorted by valueBits, best first.
    const double margin =
        std::max(ORIGINAL_BITS, VALUE_MARGIN_A_BYTE * static_cast<double>(judged));
    if (scored[originals[0]].valueBits - scored[originals[1]].valueBits >= margin) {
        return originals[0];
    }
    return std::nullopt;
}

}  // namespace

ShiftChoice chooseShift(std::string_view unshifted, int64_t fileLength,
                        const std::vector<unsigned>& constants, const SearchHooks& hooks) {
    const std::string_view judged = unshifted.substr(0, SHIFT_JUDGED_BYTES);
    std::vector<ScoredShift> scored(constants.size());
    forEachInParallel(
        static_cast<int>(constants.size()),
        [&](int index) {
            const auto at = static_cast<std::size_t>(index);
            const std::string result = shifted(judged, constants[at]);
            scored[at] = {constants[at], judgeResult(result, fileLength), valueBits(result)};
        },
        hooks);
    std::stable_sort(scored.begin(), scored.end(), [](const ScoredShift& a, const ScoredShift& b) {
        return a.valueBits > b.valueBits;
    });
    ShiftChoice choice;
    for (const ScoredShift& s : scored) {
        choice.ranked.push_back(s.constant);
    }
    if (scored.size() == 1) {
        choice.chosen = scored.front().constant;
        choice.why = "the only one the evidence leaves";
    } else if (const std::optional<std::size_t> headed = headedShift(scored)) {
        choice.chosen = scored[*headed].constant;
        choice.why = "its result alone begins as a " + scored[*headed].judgement.kind;
    } else if (const std::optional<std::size_t> text = textShiftOf(scored, judged.size())) {
        choice.chosen = scored[*text].constant;
        choice.why = "its result alone reads as " + scored[*text].judgement.kind +
                     " unshifted, its values where text holds them";
    }
    return choice;
}

}  // namespace quolt
