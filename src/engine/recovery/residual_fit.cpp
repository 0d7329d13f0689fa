#include "residual_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "column_margin.h"
#include "transform.h"

namespace quolt {
namespace {

constexpr int WEIGHT_PERIOD = static_cast<int>(POSITION_WEIGHT_PERIOD);
constexpr int VALUES = 256;
const double LOG_VALUES = std::log(256.0);

// Position classes: the widest record lane of common binary layouts.
constexpr int CLASSES = 8;
// The byte and at most three before it.
constexpr int POINTS = 4;
constexpr std::array<int, 4> STRIDES = {1, 2, 4, 8};
// Residuals begin where every combination's bytes lie in the file.
constexpr int FIRST_MODELLED = (POINTS - 1) * 8;
static_assert(FIRST_MODELLED % CLASSES == 0);
// Bytes of the sample the fit reads at most.
constexpr int64_t FIT_BYTES = 8192;
// Too few bytes a column to tell anything by residuals.
constexpr int64_t LEAST_BYTES_PER_COLUMN = 64;
// Rounds of picks of every column, and passes of rounds and group shifts,
// at most: a fit still moving then is not settled.
constexpr int ROUNDS = 3;
// Residuals a class needs to judge its combination by.
constexpr int32_t LEAST_JUDGING_RESIDUALS = 64;
// Keys at least this long have a column judged against the others' residuals
// alone: each is a small part of its classes.
constexpr int AGAINST_OTHERS_COLUMNS = 32;
// The pseudo-count of every value in a histogram of the others' residuals.
constexpr double PSEUDO_COUNT = 0.5;
// A column's bytes are mended by an amount added to its key byte when that
// amount's residuals are likelier than those of the bytes as they are by
// this many times the spread of the likelihoods of the other amounts, wrong
// key bytes of the column all: chance seldom moves one that far.
constexpr double REPAIR_SPREADS = 5;
// The spread is at least this many nats a square root of the residuals moved.
constexpr double SPREAD_FLOOR = 0.5;

// A residual: the byte times weights[0] (always 1), plus the bytes stride,
// 2 stride and 3 stride before it times the other weights.
struct Combination {
    int stride = 1;
    std::array<int, POINTS> weights{};
};

std::vector<Combination> buildCombinations() {
    std::vector<Combination> all{{1, {1, 0, 0, 0}}};  // the byte itself
    for (const int s : STRIDES) {
        all.push_back({s, {1, -1, 0, 0}});   // a difference
        all.push_back({s, {1, -2, 1, 0}});   // a second difference
        all.push_back({s, {1, -3, 3, -1}});  // a third difference
        // An offset: the offset and the length of the record before (a
        // table of offsets and lengths, in either order).
        all.push_back({s, {1, -1, -1, 0}});
        all.push_back({s, {1, 0, -1, -1}});
    }
    return all;
}

const std::vector<Combination> COMBINATIONS = buildCombinations();

// A residual a column's key byte enters, and by what multiple.
struct Touch {
    int32_t at = 0;
    unsigned coefficient = 0;
};

class ResidualFit {
  public:
    ResidualFit(std::string_view sample, int length, int64_t bytes);
    void setKey(const std::string& key);
    // Each class's combination: the one whose residuals over told columns
    // are likeliest; the classes with too few such residuals marked.
    std::array<bool, CLASSES> chooseCombinations(const std::vector<bool>& told);
    // The combination of the marked classes.
    void setCombinations(const std::array<bool, CLASSES>& marked, std::size_t combination);
    // The best key byte of a column and its margin.
    std::pair<unsigned, double> pick(std::size_t column) const;
    void setKeyByte(std::size_t column, unsigned k);
    // The best amount to add to every key byte of the columns together (0
    // for none), and its margin.
    std::pair<unsigned, double> pickShift(const std::vector<std::size_t>& columns) const;
    // How much likelier, in nats, the residuals are with the likeliest amount
    // added to a column's key byte than as they are, less REPAIR_SPREADS
    // times the spread of the other amounts' likelihoods.
    double gainOfBestAmount(std::size_t column) const;
    // The log-likelihood of all residuals, each class's under its own
    // histogram, in nats.
    double logLikelihood() const;
    void shift(const std::vector<std::size_t>& columns, unsigned amount);
    // Rounds of picks of every column until none changes; the weakest
    // margin of the last, 0 when still moving.
    double run();
    double penalisedGain() const;
    const std::string& key() const { return key_; }
    std::size_t classOf(int64_t at) const { return static_cast<std::size_t>(at % CLASSES); }
    int64_t columnBytes(std::size_t column) const {
        return (bytes_ - static_cast<int64_t>(column) + length_ - 1) / length_;
    }

  private:
    unsigned residualAt(int64_t at) const;
    void recount();
    std::vector<Touch> touches(const std::vector<std::size_t>& columns) const;
    void addTouches(std::vector<Touch>& raw, std::size_t column) const;
    // The log-likelihood of the residuals, less a part that is the same for
    // every amount, with every amount 0 to 255 added to the columns' key bytes.
    std::array<float, VALUES> shiftScores(const std::vector<std::size_t>& columns) const;
    // The same under the histograms of the other residuals, for a column
    // that is a small part of its classes.
    std::array<float, VALUES> scoresAgainstOthers(const std::vector<Touch>& touched) const;

    int length_;
    int64_t bytes_;
    std::vector<unsigned char> scrambled_;
    std::vector<unsigned char> weight_;
    std::vector<unsigned char> plain_;  // the bytes the key gives, shifted by c
    std::vector<unsigned char> residual_;
    std::array<std::size_t, CLASSES> combination_{};
    std::array<std::array<int32_t, VALUES>, CLASSES> counts_{};
    std::string key_;
    std::vector<double> nLogN_;
};

ResidualFit::ResidualFit(std::string_view sample, int length, int64_t bytes)
    : length_(length),
      bytes_(bytes),
      scrambled_(sample.begin(), sample.begin() + bytes),
      weight_(static_cast<std::size_t>(bytes)),
      plain_(static_cast<std::size_t>(bytes)),
      residual_(static_cast<std::size_t>(bytes)),
      nLogN_(static_cast<std::size_t>(bytes) + 1) {
    for (int64_t at = 0; at < bytes; ++at) {
        weight_[static_cast<std::size_t>(at)] =
            static_cast<unsigned char>((at + 1) % WEIGHT_PERIOD);
    }
    for (std::size_t n = 1; n < nLogN_.size(); ++n) {
        nLogN_[n] = static_cast<double>(n) * std::log(static_cast<double>(n));
    }
}

void ResidualFit::setKey(const std::string& key) {
    key_ = key;
    for (int64_t at = 0; at < bytes_; ++at) {
        const auto i = static_cast<std::size_t>(at);
        const auto k = static_cast<unsigned char>(key_[i % key_.size()]);
        plain_[i] = static_cast<unsigned char>(scrambled_[i] + weight_[i] * k);
    }
    recount();
}

unsigned ResidualFit::residualAt(int64_t at) const {
    const Combination& c = COMBINATIONS[combination_[classOf(at)]];
    int sum = 0;
    for (int point = 0; point < POINTS; ++point) {
        sum += c.weights[static_cast<std::size_t>(point)] *
               plain_[static_cast<std::size_t>(at - int64_t{point} * c.stride)];
    }
    return static_cast<unsigned>(sum) & 0xFFU;
}

void ResidualFit::recount() {
    for (auto& counts : counts_) {
        counts.fill(0);
    }
    for (int64_t at = FIRST_MODELLED; at < bytes_; ++at) {
        const unsigned r = residualAt(at);
        residual_[static_cast<std::size_t>(at)] = static_cast<unsigned char>(r);
        ++counts_[classOf(at)][r];
    }
}

void ResidualFit::setCombinations(const std::array<bool, CLASSES>& marked,
                                  std::size_t combination) {
    for (std::size_t cls = 0; cls < CLASSES; ++cls) {
        combination_[cls] = marked[cls] ? combination : combination_[cls];
    }
    recount();
}

std::array<bool, CLASSES> ResidualFit::chooseCombinations(const std::vector<bool>& told) {
    // Only residuals all of whose bytes lie in told columns judge: the mean
    // log-likelihood a residual under their own histogram.
    const auto allTold = [&](int64_t at, const Combination& c) {
        for (int point = 0; point < POINTS; ++point) {
            const int64_t from = at - int64_t{point} * c.stride;
            if (c.weights[static_cast<std::size_t>(point)] != 0 &&
                !told[static_cast<std::size_t>(from % length_)]) {
                return false;
            }
        }
        return true;
    };
    std::array<bool, CLASSES> unjudged{};
    for (std::size_t cls = 0; cls < CLASSES; ++cls) {
        double best = -INFINITY;
        std::size_t chosen = 0;
        for (std::size_t c = 0; c < COMBINATIONS.size(); ++c) {
            combination_[cls] = c;
            std::array<int32_t, VALUES> counts{};
            int32_t n = 0;
            for (auto at = static_cast<int64_t>(FIRST_MODELLED + cls); at < bytes_; at += CLASSES) {
                if (allTold(at, COMBINATIONS[c])) {
                    ++counts[residualAt(at)];
                    ++n;
                }
            }
            if (n < LEAST_JUDGING_RESIDUALS) {
                continue;
            }
            double sum = 0;
            for (const int32_t count : counts) {
                sum += nLogN_[static_cast<std::size_t>(count)];
            }
            const double mean = sum / n - std::log(static_cast<double>(n));
            if (mean > best + 1e-9) {
                best = mean;
                chosen = c;
            }
        }
        combination_[cls] = chosen;
        unjudged[cls] = best == -INFINITY;
    }
    recount();
    return unjudged;
}

std::vector<Touch> ResidualFit::touches(const std::vector<std::size_t>& columns) const {
    std::vector<Touch> raw;
    for (const std::size_t column : columns) {
        addTouches(raw, column);
    }
    std::sort(raw.begin(), raw.end(), [](const Touch& a, const Touch& b) { return a.at < b.at; });
    std::vector<Touch> merged;
    for (const Touch& t : raw) {
        if (!merged.empty() && merged.back().at == t.at) {
            merged.back().coefficient += t.coefficient;
        } else {
            merged.push_back(t);
        }
    }
    for (Touch& t : merged) {
        t.coefficient &= 0xFFU;
    }
    return merged;
}

void ResidualFit::addTouches(std::vector<Touch>& raw, std::size_t column) const {
    for (auto at = static_cast<int64_t>(column); at < bytes_; at += length_) {
        const unsigned m = weight_[static_cast<std::size_t>(at)];
        if (at >= FIRST_MODELLED) {
            raw.push_back({static_cast<int32_t>(at), m});  // the residual of the byte itself
        }
        for (const int stride : STRIDES) {
            for (int point = 1; point < POINTS; ++point) {
                const int64_t later = at + int64_t{point} * stride;
                if (later < FIRST_MODELLED || later >= bytes_) {
                    continue;
                }
                const Combination& c = COMBINATIONS[combination_[classOf(later)]];
                const int w = c.weights[static_cast<std::size_t>(point)];
                if (c.stride == stride && w != 0) {
                    raw.push_back({static_cast<int32_t>(later), static_cast<unsigned>(w) * m});
                }
            }
        }
    }
}

std::array<float, VALUES> ResidualFit::shiftScores(const std::vector<std::size_t>& columns) const {
    if (columns.size() == 1 && length_ >= AGAINST_OTHERS_COLUMNS) {
        return scoresAgainstOthers(touches(columns));
    }
    // sum n log n over the values the touched residuals reach, before and
    // after they are added: the log-likelihood of all residuals under their
    // own histograms, less a part the same for every amount.
    const std::vector<Touch> touched = touches(columns);
    std::vector<int32_t> others(static_cast<std::size_t>(CLASSES * VALUES));
    for (std::size_t cls = 0; cls < CLASSES; ++cls) {
        std::copy(counts_[cls].begin(), counts_[cls].end(),
                  others.begin() + static_cast<std::ptrdiff_t>(cls * VALUES));
    }
    std::vector<unsigned> base(touched.size());
    std::vector<std::size_t> row(touched.size());
    for (std::size_t t = 0; t < touched.size(); ++t) {
        const auto at = static_cast<std::size_t>(touched[t].at);
        row[t] = classOf(touched[t].at) * VALUES;
        --others[row[t] + residual_[at]];
        base[t] = residual_[at];
    }
    std::array<float, VALUES> score{};
    std::vector<int32_t> added(others.size());
    std::vector<std::size_t> reached;
    for (unsigned amount = 0; amount < VALUES; ++amount) {
        reached.clear();
        for (std::size_t t = 0; t < touched.size(); ++t) {
            const std::size_t at = row[t] + ((base[t] + touched[t].coefficient * amount) & 0xFFU);
            if (added[at]++ == 0) {
                reached.push_back(at);
            }
        }
        double sum = 0;
        for (const std::size_t at : reached) {
            const auto before = static_cast<std::size_t>(others[at]);
            sum += nLogN_[before + static_cast<std::size_t>(added[at])] - nLogN_[before];
            added[at] = 0;
        }
        score[amount] = static_cast<float>(sum);
    }
    return score;
}

std::pair<unsigned, double> ResidualFit::pick(std::size_t column) const {
    const std::array<float, VALUES> byAmount = shiftScores({column});
    const unsigned current = static_cast<unsigned char>(key_[column]);
    std::array<float, VALUES> byKey{};
    for (unsigned k = 0; k < VALUES; ++k) {
        byKey[k] = byAmount[(k - current) & 0xFFU];
    }
    return bestKeyByteAndMargin(byKey, static_cast<std::size_t>(columnBytes(column)));
}

std::pair<unsigned, double> ResidualFit::pickShift(const std::vector<std::size_t>& columns) const {
    std::array<float, VALUES> byAmount = shiftScores(columns);
    // An amount that makes a key byte 0 is none: no password gives it.
    for (const std::size_t j : columns) {
        byAmount[(256U - static_cast<unsigned char>(key_[j])) & 0xFFU] = -INFINITY;
    }
    int64_t bytes = 0;
    for (const std::size_t j : columns) {
        bytes += columnBytes(j);
    }
    return bestAmountAndMargin(byAmount, static_cast<std::size_t>(bytes));
}

double ResidualFit::gainOfBestAmount(std::size_t column) const {
    const std::array<float, VALUES> byAmount = shiftScores({column});
    const auto best = std::max_element(byAmount.begin() + 1, byAmount.end());
    // The other amounts are wrong key bytes of the column alike: how far
    // their scores spread is how far chance moves one.
    double sum = 0;
    double squares = 0;
    for (auto at = byAmount.begin() + 1; at != byAmount.end(); ++at) {
        if (at != best) {
            sum += *at;
            squares += double{*at} * *at;
        }
    }
    const double others = VALUES - 2;
    const double mean = sum / others;
    // Where the amounts move the residuals alike (only where M wraps do
    // they differ), the spread is at least that of residuals moved at
    // random, half a nat a square root of them.
    const double floor = SPREAD_FLOOR * std::sqrt(static_cast<double>(touches({column}).size()));
    const double spread = std::max(floor, std::sqrt(std::max(0.0, squares / others - mean * mean)));
    return *best - byAmount[0] - REPAIR_SPREADS * spread;
}

std::array<float, VALUES> ResidualFit::scoresAgainstOthers(
    const std::vector<Touch>& touched) const {
    // The histograms without the touched residuals, as log-probabilities.
    std::array<std::array<int32_t, VALUES>, CLASSES> others = counts_;
    for (const Touch& t : touched) {
        --others[classOf(t.at)][residual_[static_cast<std::size_t>(t.at)]];
    }
    std::array<std::array<float, VALUES>, CLASSES> logs{};
    for (std::size_t cls = 0; cls < CLASSES; ++cls) {
        const double sum = std::accumulate(others[cls].begin(), others[cls].end(), 0.0);
        const double norm = std::log(sum + VALUES * PSEUDO_COUNT);
        for (std::size_t v = 0; v < VALUES; ++v) {
            logs[cls][v] = static_cast<float>(std::log(others[cls][v] + PSEUDO_COUNT) - norm);
        }
    }
    std::array<float, VALUES> score{};
    for (const Touch& t : touched) {
        const std::array<float, VALUES>& table = logs[classOf(t.at)];
        unsigned at = residual_[static_cast<std::size_t>(t.at)];
        for (std::size_t amount = 0; amount < VALUES; ++amount) {
            score[amount] += table[at & 0xFFU];
            at += t.coefficient;
        }
    }
    return score;
}

void ResidualFit::setKeyByte(std::size_t column, unsigned k) {
    shift({column}, (k - static_cast<unsigned char>(key_[column])) & 0xFFU);
}

void ResidualFit::shift(const std::vector<std::size_t>& columns, unsigned amount) {
    for (const Touch& t : touches(columns)) {
        const auto at = static_cast<std::size_t>(t.at);
        const std::size_t cls = classOf(t.at);
        --counts_[cls][residual_[at]];
        residual_[at] = static_cast<unsigned char>(residual_[at] + t.coefficient * amount);
        ++counts_[cls][residual_[at]];
    }
    for (const std::size_t column : columns) {
        const auto k =
            static_cast<unsigned char>(static_cast<unsigned char>(key_[column]) + amount);
        for (auto at = static_cast<int64_t>(column); at < bytes_; at += length_) {
            const auto i = static_cast<std::size_t>(at);
            plain_[i] = static_cast<unsigned char>(scrambled_[i] + weight_[i] * k);
        }
        key_[column] = static_cast<char>(k);
    }
}

double ResidualFit::run() {
    for (int round = 0; round < ROUNDS; ++round) {
        bool changed = false;
        double weakest = INFINITY;
        for (std::size_t j = 0; j < key_.size(); ++j) {
            const auto [best, margin] = pick(j);
            weakest = std::min(weakest, margin);
            if (best != static_cast<unsigned char>(key_[j])) {
                setKeyByte(j, best);
                changed = true;
            }
        }
        if (!changed) {
            return weakest;
        }
    }
    return 0;  // still moving: not settled
}

double ResidualFit::logLikelihood() const {
    double sum = 0;
    for (const auto& counts : counts_) {
        const double n = std::accumulate(counts.begin(), counts.end(), 0.0);
        for (const int32_t count : counts) {
            sum += count > 0 ? count * std::log(count / n) : 0.0;
        }
    }
    return sum;
}

double ResidualFit::penalisedGain() const {
    double logLikelihood = 0;
    double modelled = 0;
    double histogramCost = 0;
    for (const auto& counts : counts_) {
        const double n = std::accumulate(counts.begin(), counts.end(), 0.0);
        for (const int32_t count : counts) {
            logLikelihood += count > 0 ? count * std::log(count / n) : 0.0;
        }
        modelled += n;
        histogramCost += 0.5 * (VALUES - 1) * std::log(std::max(n, 1.0)) +
                         std::log(static_cast<double>(COMBINATIONS.size()));
    }
    modelled = std::max(modelled, 1.0);
    return (logLikelihood + modelled * LOG_VALUES - length_ * LOG_VALUES - histogramCost) /
           modelled;
}

// The bytes the fit of a length reads, or 0 where they are too few.
int64_t bytesToFit(std::string_view sample, int length) {
    const int64_t bytes = std::min(static_cast<int64_t>(sample.size()), FIT_BYTES);
    return bytes < std::max<int64_t>(LEAST_BYTES_PER_COLUMN * length, FIRST_MODELLED * 2) ? 0
                                                                                          : bytes;
}

// The groups of columns whose key bytes may be wrong by one amount
// together: a ramp M * e added to the bytes of a lane is a constant added
// to their differences, which only the residuals where M wraps past 212
// show, so picking their columns one by one settles on any common amount.
// A group is the columns of one lane of records 8, 2 or 1 bytes wide (whose
// position classes are all one modulo 8, 2 or 1); the untold columns
// together are one more.
std::vector<std::vector<std::size_t>> groupsOf(const ResidualFit& fit,
                                               const std::vector<std::size_t>& untold, int length) {
    std::vector<unsigned> classesOf(static_cast<std::size_t>(length));
    for (int j = 0; j < length; ++j) {
        for (int t = 0; t < CLASSES; ++t) {
            classesOf[static_cast<std::size_t>(j)] |= 1U << fit.classOf(j + int64_t{t} * length);
        }
    }
    std::vector<std::vector<std::size_t>> groups;
    const auto add = [&](std::vector<std::size_t> group) {
        if (!group.empty() && std::find(groups.begin(), groups.end(), group) == groups.end()) {
            groups.push_back(std::move(group));
        }
    };
    for (const unsigned width : {8U, 2U, 1U}) {
        // The classes of one lane: those equal to lane modulo width.
        for (unsigned lane = 0; lane < width; ++lane) {
            unsigned mask = 0;
            for (unsigned cls = lane; cls < CLASSES; cls += width) {
                mask |= 1U << cls;
            }
            std::vector<std::size_t> group;
            for (std::size_t j = 0; j < classesOf.size(); ++j) {
                if ((classesOf[j] & ~mask) == 0) {
                    group.push_back(j);
                }
            }
            add(std::move(group));
        }
    }
    add(untold);
    return groups;
}

// Rounds of picks of every column, then of a common amount for every
// group, until nothing moves; the weakest margin of all, 0 if still moving.
double settle(ResidualFit& fit, const std::vector<std::vector<std::size_t>>& groups) {
    for (int pass = 0; pass < ROUNDS; ++pass) {
        double weakest = fit.run();
        if (weakest <= 0) {
            return 0;
        }
        bool moved = false;
        for (const std::vector<std::size_t>& group : groups) {
            const auto [amount, margin] = fit.pickShift(group);
            weakest = std::min(weakest, margin);
            if (amount != 0) {
                fit.shift(group, amount);
                moved = true;
            }
        }
        if (!moved) {
            return weakest;
        }
    }
    return 0;
}

}  // namespace

std::optional<ContentKey> completeByResiduals(std::string_view sample, const std::string& key,
                                              const std::vector<double>& margins) {
    const int length = static_cast<int>(key.size());
    std::vector<std::size_t> untold;
    for (std::size_t j = 0; j < margins.size(); ++j) {
        if (margins[j] < ACCEPTED_MARGIN) {
            untold.push_back(j);
        }
    }
    const int64_t bytes = bytesToFit(sample, length);
    if (untold.empty() || untold.size() * 2 > key.size() || bytes == 0) {
        return std::nullopt;
    }
    ResidualFit fit(sample, length, bytes);
    fit.setKey(key);
    std::vector<bool> told(key.size(), true);
    for (const std::size_t j : untold) {
        told[j] = false;
    }
    // The classes with too few residuals of told columns hold residuals of
    // wrong key bytes, whose combination none shows: each is tried on the
    // first untold column.
    const std::array<bool, CLASSES> hidden = fit.chooseCombinations(told);
    const bool anyHidden = std::find(hidden.begin(), hidden.end(), true) != hidden.end();
    double widest = 0;
    std::size_t chosen = 0;
    for (std::size_t c = 0; c < (anyHidden ? COMBINATIONS.size() : 1); ++c) {
        fit.setCombinations(hidden, c);
        const double margin = fit.pick(untold.front()).second;
        if (margin > widest) {
            widest = margin;
            chosen = c;
        }
    }
    if (widest < ACCEPTED_MARGIN) {
        return std::nullopt;
    }
    fit.setCombinations(hidden, chosen);
    for (const std::size_t j : untold) {
        fit.setKeyByte(j, fit.pick(j).first);
    }
    fit.chooseCombinations(std::vector<bool>(key.size(), true));
    const double margin = settle(fit, groupsOf(fit, untold, length));
    if (margin < ACCEPTED_MARGIN || fit.penalisedGain() <= 0) {
        return std::nullopt;
    }
    return ContentKey{fit.key(), length, fit.penalisedGain(), margin, CLASSES};
}

bool confirmedByResiduals(std::string_view sample, const std::string& key) {
    const int length = static_cast<int>(key.size());
    const int64_t bytes = bytesToFit(sample, length);
    if (bytes == 0) {
        return false;
    }
    ResidualFit fit(sample, length, bytes);
    fit.setKey(key);
    fit.chooseCombinations(std::vector<bool>(key.size(), true));
    if (fit.penalisedGain() <= 0) {
        return false;
    }
    // One round: the first column or group that moves or is not told
    // refutes it.
    for (std::size_t j = 0; j < key.size(); ++j) {
        const auto [best, margin] = fit.pick(j);
        if (margin < ACCEPTED_MARGIN || best != static_cast<unsigned char>(key[j])) {
            return false;
        }
    }
    for (const std::vector<std::size_t>& group : groupsOf(fit, {}, length)) {
        const auto [amount, margin] = fit.pickShift(group);
        if (margin < ACCEPTED_MARGIN || amount != 0) {
            return false;
        }
    }
    return true;
}

double columnRepairBits(std::string_view bytes, int length, std::size_t column) {
    const int64_t fitted = bytesToFit(bytes, length);
    if (fitted == 0) {
        return 0;
    }
    // The result as it is: every key byte of the fit 0 leaves the bytes.
    ResidualFit fit(bytes, length, fitted);
    fit.setKey(std::string(static_cast<std::size_t>(length), '\0'));
    // The combinations learned from the residuals the column's bytes do
    // not enter; classes that hold too few such residuals try each, the
    // bytes as they are and mended each coded by the likeliest.
    std::vector<bool> told(static_cast<std::size_t>(length), true);
    told[column] = false;
    const std::array<bool, CLASSES> hidden = fit.chooseCombinations(told);
    const bool anyHidden = std::find(hidden.begin(), hidden.end(), true) != hidden.end();
    const std::size_t tried = anyHidden ? COMBINATIONS.size() : 1;
    double asTheyAre = -INFINITY;
    double mended = -INFINITY;
    for (std::size_t c = 0; c < tried; ++c) {
        if (anyHidden) {
            fit.setCombinations(hidden, c);
        }
        const double likelihood = fit.logLikelihood();
        asTheyAre = std::max(asTheyAre, likelihood);
        mended = std::max(mended, likelihood + fit.gainOfBestAmount(column));
    }
    // The choice among 255 amounts and the combinations tried costs bits.
    return (mended - asTheyAre) / std::log(2.0) -
           std::log2((VALUES - 1) * static_cast<double>(tried));
}

namespace {

// The code length in bits of counts under a histogram that learns them,
// each value starting at one half.
double adaptiveBits(const std::array<uint32_t, VALUES>& counts, uint32_t total) {
    double nats = std::lgamma(total + VALUES / 2.0) - std::lgamma(VALUES / 2.0);
    for (const uint32_t n : counts) {
        nats -= n > 0 ? std::lgamma(n + 0.5) - std::lgamma(0.5) : 0.0;
    }
    return nats / std::log(2.0);
}

int residualOf(std::string_view bytes, int64_t at, const Combination& c) {
    int sum = 0;
    for (int point = 0; point < POINTS; ++point) {
        sum += c.weights[static_cast<std::size_t>(point)] *
               static_cast<unsigned char>(
                   bytes[static_cast<std::size_t>(at - int64_t{point} * c.stride)]);
    }
    return sum & 0xFF;
}

// Whether the residuals of a column under one combination are structured
// in a way a wrong key byte of the column would break, in bits saved.
double slipBreakingBits(std::string_view bytes, int length, std::size_t column,
                        const Combination& c, double rateNeeded) {
    // The weight the column's own bytes have in a residual: a wrong key
    // byte adds d * M to each, which the residual sees as d * M * that sum
    // (changing with M) plus a constant where the stride does not wrap M.
    int own = 0;
    int span = 0;  // how far back the column's own bytes reach
    for (int point = 0; point < POINTS; ++point) {
        const int w = c.weights[static_cast<std::size_t>(point)];
        if ((point * c.stride) % length == 0 && w != 0) {
            own += w;
            span = point * c.stride;
        }
    }
    std::array<uint32_t, VALUES> counts{};
    std::vector<int> wrapped;
    uint32_t total = 0;
    for (auto at = static_cast<int64_t>(column); at < static_cast<int64_t>(bytes.size());
         at += length) {
        if (at < FIRST_MODELLED) {
            continue;
        }
        const int r = residualOf(bytes, at, c);
        if ((own & 0xFF) == 0 && (at + 1) % WEIGHT_PERIOD < span) {
            wrapped.push_back(r);  // where M wraps within the residual
        } else {
            ++counts[static_cast<std::size_t>(r)];
            ++total;
        }
    }
    if ((own & 0xFF) != 0) {
        // Every residual tells: what they save, if at the rate asked.
        const double saved = 8.0 * total - adaptiveBits(counts, total);
        return saved >= rateNeeded * total ? saved : 0;
    }
    // Only the residuals where M wraps tell, each moved by an amount a wrong
    // key byte sets: what they save under the others' histogram beyond what
    // they save moved by any other amount.
    std::array<double, VALUES> bits{};
    for (std::size_t moved = 0; moved < VALUES; ++moved) {
        for (const int r : wrapped) {
            bits[moved] += std::log2((counts[(static_cast<std::size_t>(r) + moved) & 0xFFU] + 0.5) /
                                     (total + VALUES / 2.0));
        }
    }
    return bits[0] - *std::max_element(bits.begin() + 1, bits.end());
}

}  // namespace

bool sequenceTellsColumn(std::string_view bytes, int length, std::size_t column, double rateNeeded,
                         double bitsNeeded) {
    for (std::size_t c = 1; c < COMBINATIONS.size(); ++c) {
        if (slipBreakingBits(bytes, length, column, COMBINATIONS[c], rateNeeded) >=
            bitsNeeded + std::log2(static_cast<double>(COMBINATIONS.size()))) {
            return true;
        }
    }
    return false;
}

}  // namespace quolt
