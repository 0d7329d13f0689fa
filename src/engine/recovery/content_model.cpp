#include "content_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>

#include "column_margin.h"
#include "lengths_in_parallel.h"
#include "residual_fit.h"
#include "schedule_constant.h"
#include "transform.h"

namespace quolt {
namespace {

constexpr int WEIGHT_PERIOD = static_cast<int>(POSITION_WEIGHT_PERIOD);
constexpr int VALUES = 256;
const double LOG_VALUES = std::log(256.0);

// Ranking: the pairs (I, I + t L) for t = 1 to RANKING_LAGS, at most
// RANKING_PAIRS_PER_COLUMN of them a column.
constexpr int RANKING_LAGS = 8;
constexpr int64_t RANKING_PAIRS_PER_COLUMN = 4096;
// Lengths fitted closely, with their divisors.
constexpr std::size_t FITTED_LENGTHS = 8;
// Of those the histograms tell in part, the most completed by residuals.
constexpr std::size_t COMPLETED_LENGTHS = 4;
// Bytes a column the close fit reads, and its rounds at most.
constexpr int64_t FIT_BYTES_PER_COLUMN = 1024;
// ... or, for short keys, this many bytes in all.
constexpr int64_t FIT_BYTES = 8192;
constexpr int FIT_ROUNDS = 8;
// Bytes a column the fit at twice a key's length needs to confirm the key.
constexpr int64_t CONFIRMING_BYTES_PER_COLUMN = 64;
// Nor by less than this a byte of its column, in nats.
constexpr double MARGIN_PER_BYTE = 0.01;
// A margin counts at most as this many nats a spread of the other key bytes'
// scores, so that it must be both wide and far out of their range.
constexpr double SPREAD_UNIT = 4;
// Keys shorter than this are fitted against the whole file's histograms,
// longer ones against those of the other columns.
constexpr int WHOLE_FIT_COLUMNS = 8;
// The distance between the quartiles of a normal distribution, in spreads.
constexpr double QUARTILES_PER_SPREAD = 1.349;
// The pseudo-count of every value in a pooled histogram.
constexpr double PSEUDO_COUNT = 0.5;

// The counts of one column are kept by key byte k itself (for pairs whose
// weight changes by an odd delta), then by k modulo 128, 64, ... 2 (delta
// = 2, 4, ... 128 times odd); one slot more takes the pairs no key byte
// makes equal.
constexpr std::size_t COUNTED = 2 * VALUES - 2;
using PairSlots = std::array<std::array<uint16_t, VALUES>, VALUES>;

// The slot of each pair, by its delta and the difference of its bytes: the
// solution of delta * k = -difference (mod 256) for the key byte k, where
// delta = 2^v * odd, is none unless the difference is a multiple of 2^v,
// else k modulo 2^(8 - v). Made once, as the ranking looks it up for every
// pair of bytes of every length.
const PairSlots& pairSlots() {
    static const PairSlots slots = [] {
        PairSlots made{};
        for (unsigned delta = 1; delta < VALUES; ++delta) {
            const auto v = static_cast<unsigned>(__builtin_ctz(delta));
            const unsigned mask = (256U >> v) - 1;
            const unsigned base = 2 * VALUES - 2 * (mask + 1);
            const unsigned inverse = inverseModulo256(delta >> v);
            for (unsigned difference = 0; difference < VALUES; ++difference) {
                const unsigned value = (256U - difference) & 0xFFU;
                made[delta][difference] = static_cast<uint16_t>(
                    (value & ((1U << v) - 1)) != 0 ? COUNTED
                                                   : base + (((value >> v) * inverse) & mask));
            }
        }
        return made;
    }();
    return slots;
}

// Counts, for one column and every key byte, the pairs of bytes under it
// that the key byte makes equal.
struct PairCounts {
    std::array<int32_t, COUNTED + 1> counted{};  // by slot
    int64_t pairs = 0;

    // The key byte that makes the most pairs equal (never 0), and how many.
    std::pair<unsigned, int64_t> best() const {
        // The pairs of even deltas a key byte makes equal, by the key byte
        // modulo 128: those of k modulo 2, then 4, ... added up in turn.
        std::array<int64_t, VALUES / 2> even{};
        std::size_t residues = 2;
        for (std::size_t r = 0; r < residues; ++r) {
            even[r] = counted[COUNTED - 2 + r];
        }
        for (std::size_t base = COUNTED - 2; base > VALUES; residues *= 2) {
            base -= 2 * residues;
            for (std::size_t r = 0; r < residues; ++r) {
                even[r + residues] = counted[base + r + residues] + even[r];
                even[r] += counted[base + r];
            }
        }
        std::pair<unsigned, int64_t> top{1, -1};
        for (unsigned k = 1; k < VALUES; ++k) {
            const int64_t n = counted[k] + even[k & (VALUES / 2 - 1)];
            if (n > top.second) {
                top = {k, n};
            }
        }
        return top;
    }
};

// The counts of one column of a length, over its lags.
PairCounts countPairs(const unsigned char* c, int64_t size, int length, int column) {
    PairCounts counts;
    const PairSlots& slots = pairSlots();
    const int64_t perLag = RANKING_PAIRS_PER_COLUMN / RANKING_LAGS;
    // The column's bytes that pairs reach, and their weights, side by side.
    const int64_t reached = std::min((size - column - 1) / length + 1, perLag + RANKING_LAGS);
    std::array<unsigned char, perLag + RANKING_LAGS> bytes{};
    std::array<unsigned char, perLag + RANKING_LAGS> weights{};
    int weight = (column + 1) % WEIGHT_PERIOD;
    for (int64_t t = 0; t < reached; ++t) {
        bytes[static_cast<std::size_t>(t)] = c[column + t * length];
        weights[static_cast<std::size_t>(t)] = static_cast<unsigned char>(weight);
        weight += length % WEIGHT_PERIOD;
        weight -= weight >= WEIGHT_PERIOD ? WEIGHT_PERIOD : 0;
    }
    // Two sets of counts, for even and odd pairs, so that a run of pairs
    // counted in one slot does not wait on itself.
    std::array<std::array<int32_t, COUNTED + 1>, 2> halves{};
    for (int lag = 1; lag <= RANKING_LAGS; ++lag) {
        const int64_t step = int64_t{lag} * length;
        const auto stepWeight = static_cast<int>(step % WEIGHT_PERIOD);
        if (stepWeight == 0) {
            continue;  // the weights at both ends are equal: the key drops out
        }
        // The weight changes across a pair by stepWeight, or by that less
        // 213 where it wraps round between the pair's ends.
        const std::array<uint16_t, VALUES>& unwrapped =
            slots[static_cast<unsigned>(stepWeight) & 0xFFU];
        const std::array<uint16_t, VALUES>& wrapped =
            slots[static_cast<unsigned>(stepWeight - WEIGHT_PERIOD) & 0xFFU];
        const int wrapsFrom = WEIGHT_PERIOD - stepWeight;
        // The pairs (I, I + step) for I = column + 1, column + 1 + length ...
        // with I + step <= size.
        const int64_t pairs = std::clamp<int64_t>(reached - lag, 0, perLag);
        for (std::size_t t = 0; t < static_cast<std::size_t>(pairs); ++t) {
            const unsigned difference =
                (bytes[t + static_cast<std::size_t>(lag)] - bytes[t]) & 0xFFU;
            ++halves[t & 1U][(weights[t] >= wrapsFrom ? wrapped : unwrapped)[difference]];
        }
        counts.pairs += pairs;
    }
    for (std::size_t slot = 0; slot < counts.counted.size(); ++slot) {
        counts.counted[slot] = halves[0][slot] + halves[1][slot];
    }
    return counts;
}

struct RankedLength {
    int length = 0;
    double gain = 0;
    std::string key;  // each column's likeliest byte
};

// The likelihood ratio of a length against evenly spread differences: the
// equal pairs each key byte gives, with the share of equal pairs fitted,
// less log 256 a key byte.
RankedLength rankLength(std::string_view sample, int length) {
    const auto* c = reinterpret_cast<const unsigned char*>(sample.data());
    const auto size = static_cast<int64_t>(sample.size());
    RankedLength ranked{length, 0, std::string(static_cast<std::size_t>(length), '\1')};
    std::vector<std::pair<int64_t, int64_t>> columns;  // pairs, equal pairs
    int64_t pairs = 0;
    int64_t equal = 0;
    for (int j = 0; j < length; ++j) {
        const PairCounts counts = countPairs(c, size, length, j);
        const auto [k, n] = counts.best();
        ranked.key[static_cast<std::size_t>(j)] = static_cast<char>(k);
        columns.emplace_back(counts.pairs, n);
        pairs += counts.pairs;
        equal += n;
    }
    const double share =
        std::clamp(static_cast<double>(equal) / std::max(1.0, static_cast<double>(pairs)),
                   1.0 / VALUES, 1.0 - 1e-9);
    const double hit = std::log(VALUES * share);
    const double miss = std::log(VALUES * (1 - share) / (VALUES - 1));
    double ratio = 0;
    for (const auto& [n, b] : columns) {
        ratio += static_cast<double>(b) * hit + static_cast<double>(n - b) * miss;
    }
    // Every byte stands in pairs of several lags, so the ratio overstates
    // the evidence; it only ranks the lengths, and the close fit decides.
    ranked.gain = ratio - length * LOG_VALUES;
    return ranked;
}

// One column's bytes as the close fit reads them.
struct ColumnBytes {
    std::vector<unsigned char> scrambled;
    std::vector<unsigned char> weight;  // I mod 213
    std::vector<unsigned char> positionClass;
};

// The close fit of one length: every key byte re-picked, in turn, as the one
// that makes its column likeliest under the histograms of all other columns.
class ColumnFit {
  public:
    ColumnFit(std::string_view sample, int length, int classes);
    // Runs the rounds from the given key; the margins of the last round.
    void run(std::string key);
    bool accepted() const { return weakestMargin_ >= ACCEPTED_MARGIN && penalisedGain() > 0; }
    ContentKey result() const;
    double penalisedGain() const;
    // Each column's margin in the last round; all 0 when not settled.
    const std::vector<double>& margins() const { return margins_; }

  private:
    void add(std::size_t column, unsigned k, int sign);
    // The best key byte of a column and its margin over the second.
    std::pair<unsigned, double> pick(std::size_t column) const;
    std::array<float, VALUES> scoresAgainstOthers(std::size_t column) const;
    std::array<float, VALUES> scoresOfWhole(std::size_t column) const;

    int length_;
    int classes_;
    int64_t bytes_ = 0;
    std::vector<ColumnBytes> columns_;
    std::vector<std::array<int32_t, VALUES>> counts_;  // column * classes + class
    std::vector<std::array<int32_t, VALUES>> totals_;  // by class
    std::string key_;
    double weakestMargin_ = 0;
    std::vector<double> margins_;
    std::vector<double> nLogN_;  // n log n for every count n, for short keys
};

ColumnFit::ColumnFit(std::string_view sample, int length, int classes)
    : length_(length),
      classes_(classes),
      columns_(static_cast<std::size_t>(length)),
      counts_(static_cast<std::size_t>(length * classes)),
      totals_(static_cast<std::size_t>(classes)) {
    const auto size = static_cast<int64_t>(sample.size());
    for (int j = 0; j < length; ++j) {
        ColumnBytes& column = columns_[static_cast<std::size_t>(j)];
        int64_t taken = 0;
        const int64_t most = std::max(FIT_BYTES_PER_COLUMN, FIT_BYTES / length);
        for (int64_t i = j + 1; i <= size && taken < most; i += length, ++taken) {
            column.scrambled.push_back(
                static_cast<unsigned char>(sample[static_cast<std::size_t>(i - 1)]));
            column.weight.push_back(static_cast<unsigned char>(i % WEIGHT_PERIOD));
            column.positionClass.push_back(static_cast<unsigned char>((i - 1) % classes));
        }
        bytes_ += taken;
    }
    if (length < WHOLE_FIT_COLUMNS) {
        nLogN_.resize(static_cast<std::size_t>(bytes_) + 1);
        for (std::size_t n = 1; n < nLogN_.size(); ++n) {
            nLogN_[n] = static_cast<double>(n) * std::log(static_cast<double>(n));
        }
    }
}

void ColumnFit::add(std::size_t column, unsigned k, int sign) {
    const ColumnBytes& bytes = columns_[column];
    for (std::size_t t = 0; t < bytes.scrambled.size(); ++t) {
        const unsigned q = (bytes.scrambled[t] + bytes.weight[t] * k) & 0xFFU;
        const std::size_t cls = bytes.positionClass[t];
        counts_[column * static_cast<std::size_t>(classes_) + cls][q] += sign;
        totals_[cls][q] += sign;
    }
}

std::array<float, VALUES> ColumnFit::scoresAgainstOthers(std::size_t column) const {
    // The histograms of the other columns, as log-probabilities.
    std::vector<std::array<float, VALUES>> logs(static_cast<std::size_t>(classes_));
    for (std::size_t cls = 0; cls < logs.size(); ++cls) {
        const auto& own = counts_[column * static_cast<std::size_t>(classes_) + cls];
        double sum = 0;
        for (int v = 0; v < VALUES; ++v) {
            sum += totals_[cls][static_cast<std::size_t>(v)] - own[static_cast<std::size_t>(v)];
        }
        const double norm = std::log(sum + VALUES * PSEUDO_COUNT);
        for (std::size_t v = 0; v < VALUES; ++v) {
            logs[cls][v] =
                static_cast<float>(std::log(totals_[cls][v] - own[v] + PSEUDO_COUNT) - norm);
        }
    }
    std::array<float, VALUES> score{};
    const ColumnBytes& bytes = columns_[column];
    for (std::size_t t = 0; t < bytes.scrambled.size(); ++t) {
        const std::array<float, VALUES>& table = logs[bytes.positionClass[t]];
        const unsigned m = bytes.weight[t];
        unsigned at = bytes.scrambled[t];
        for (std::size_t k = 0; k < VALUES; ++k) {
            score[k] += table[at & 0xFFU];
            at += m;
        }
    }
    return score;
}

std::array<float, VALUES> ColumnFit::scoresOfWhole(std::size_t column) const {
    // sum of n log n over the values a column's bytes reach, before and after
    // they are added: the log-likelihood of the whole file under its own
    // histograms, less a part that is the same for every key byte.
    std::array<float, VALUES> score{};
    const ColumnBytes& bytes = columns_[column];
    std::vector<int32_t> added(static_cast<std::size_t>(classes_ * VALUES));
    std::vector<std::size_t> touched;
    for (unsigned k = 0; k < VALUES; ++k) {
        touched.clear();
        for (std::size_t t = 0; t < bytes.scrambled.size(); ++t) {
            const std::size_t cls = bytes.positionClass[t];
            const unsigned q = (bytes.scrambled[t] + bytes.weight[t] * k) & 0xFFU;
            const std::size_t at = cls * VALUES + q;
            if (added[at]++ == 0) {
                touched.push_back(at);
            }
        }
        double sum = 0;
        for (const std::size_t at : touched) {
            const auto& own = counts_[column * static_cast<std::size_t>(classes_) + at / VALUES];
            const int32_t others = totals_[at / VALUES][at % VALUES] - own[at % VALUES];
            sum += nLogN_[static_cast<std::size_t>(others + added[at])] -
                   nLogN_[static_cast<std::size_t>(others)];
            added[at] = 0;
        }
        score[k] = static_cast<float>(sum);
    }
    return score;
}

std::pair<unsigned, double> ColumnFit::pick(std::size_t column) const {
    // Few columns: each is too large a part of the file to be judged against
    // the others alone (one column has no others).
    const std::array<float, VALUES> score =
        length_ < WHOLE_FIT_COLUMNS ? scoresOfWhole(column) : scoresAgainstOthers(column);
    return bestKeyByteAndMargin(score, columns_[column].scrambled.size());
}

void ColumnFit::run(std::string key) {
    key_ = std::move(key);
    for (std::size_t j = 0; j < columns_.size(); ++j) {
        add(j, static_cast<unsigned char>(key_[j]), 1);
    }
    margins_.assign(columns_.size(), 0);
    for (int round = 0; round < FIT_ROUNDS; ++round) {
        bool changed = false;
        weakestMargin_ = INFINITY;
        for (std::size_t j = 0; j < columns_.size(); ++j) {
            const auto [best, margin] = pick(j);
            weakestMargin_ = std::min(weakestMargin_, margin);
            margins_[j] = margin;
            const auto old = static_cast<unsigned char>(key_[j]);
            if (best != old) {
                add(j, old, -1);
                add(j, best, 1);
                key_[j] = static_cast<char>(best);
                changed = true;
            }
        }
        if (!changed) {
            return;
        }
    }
    weakestMargin_ = 0;  // still moving: not settled
    margins_.assign(columns_.size(), 0);
}

double ColumnFit::penalisedGain() const {
    double logLikelihood = 0;
    for (const auto& total : totals_) {
        const double n = std::accumulate(total.begin(), total.end(), 0.0);
        for (const int32_t count : total) {
            logLikelihood += count > 0 ? count * std::log(count / n) : 0.0;
        }
    }
    const auto bytes = static_cast<double>(std::max<int64_t>(bytes_, 1));
    const double histogramCost = 0.5 * (VALUES - 1) * classes_ * std::log(bytes);
    return (logLikelihood + bytes * LOG_VALUES - length_ * LOG_VALUES - histogramCost) / bytes;
}

// The shortest period of a key.
std::string shortestPeriod(const std::string& key) {
    const std::size_t n = key.size();
    for (std::size_t p = 1; p < n; ++p) {
        if (n % p == 0 && key.compare(p, n - p, key, 0, n - p) == 0) {
            return key.substr(0, p);
        }
    }
    return key;
}

// What the close fit of one length gives: a key every column of which the
// histograms tell, or the fit that told the most columns.
struct LengthFit {
    std::optional<ContentKey> accepted;
    std::string partKey;
    std::vector<double> partMargins;
    std::size_t told = 0;
    double rankPerKeyByte = 0;  // the length's ranking gain a key byte
};

// The close fit of one length with one, two and four histograms, the first
// one accepted.
LengthFit fitLength(std::string_view sample, const RankedLength& ranked) {
    LengthFit result;
    std::string start = ranked.key;
    for (const int classes : {1, 2, 4}) {
        ColumnFit fit(sample, ranked.length, classes);
        fit.run(start);
        ContentKey found = fit.result();
        if (fit.accepted()) {
            result.accepted = found;
            return result;
        }
        const auto told = static_cast<std::size_t>(
            std::count_if(fit.margins().begin(), fit.margins().end(),
                          [](double margin) { return margin >= ACCEPTED_MARGIN; }));
        if (told >= result.told && told > 0) {
            result = LengthFit{std::nullopt, found.key, fit.margins(), told,
                               ranked.gain / ranked.length};
        }
        start = found.key.size() == ranked.key.size() ? found.key : start;
    }
    return result;
}

// Whether the key, fitted again at twice its length, comes back as itself
// twice, every column told apart. Where the model of some positions holds
// nothing to tell (the low bytes of 16-bit samples), a key half as long as
// the real one fits as well as the real one, and only the real one's other
// half could show which: such a key is not taken.
bool confirmedAtTwice(std::string_view sample, const ContentKey& key) {
    const std::string twice = key.key + key.key;
    if (static_cast<int64_t>(sample.size()) <
        static_cast<int64_t>(twice.size()) * CONFIRMING_BYTES_PER_COLUMN) {
        return true;  // too few bytes to look: the key alone decides
    }
    ColumnFit fit(sample, static_cast<int>(twice.size()), key.positionClasses);
    fit.run(twice);
    if (fit.accepted() && fit.result().key == twice) {
        return true;
    }
    // Lanes whose values are spread evenly: their sequence may tell them,
    // where the histograms tell the others.
    const auto told = std::count_if(fit.margins().begin(), fit.margins().end(),
                                    [](double margin) { return margin >= ACCEPTED_MARGIN; });
    return told * 2 >= static_cast<int64_t>(twice.size()) && confirmedByResiduals(sample, twice);
}

ContentKey ColumnFit::result() const {
    return ContentKey{key_, length_, penalisedGain(), weakestMargin_, classes_};
}

// The lengths to fit closely: the best ranked, and every divisor of them
// (a key that repeats fits its multiples as well as itself).
std::vector<RankedLength> lengthsToFit(std::vector<RankedLength> ranked, std::string_view sample) {
    // The divisors within the range are ranked already.
    const std::vector<RankedLength> everyLength = ranked;
    const auto rankedAt = [&](int length) {
        const auto at = std::find_if(everyLength.begin(), everyLength.end(),
                                     [&](const RankedLength& r) { return r.length == length; });
        return at != everyLength.end() ? *at : rankLength(sample, length);
    };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedLength& a, const RankedLength& b) {
                         return a.gain > b.gain || (a.gain == b.gain && a.length < b.length);
                     });
    ranked.resize(std::min(ranked.size(), FITTED_LENGTHS));
    std::vector<RankedLength> chosen;
    const auto known = [&](int length) {
        return std::any_of(chosen.begin(), chosen.end(),
                           [&](const RankedLength& r) { return r.length == length; });
    };
    for (const RankedLength& r : ranked) {
        for (int divisor = 1; divisor <= r.length; ++divisor) {
            if (r.length % divisor == 0 && !known(divisor)) {
                chosen.push_back(divisor == r.length ? r : rankedAt(divisor));
            }
        }
    }
    return chosen;
}

// The keys fitted, each as its shortest period, that come back at twice
// their length: each once, with its best gain, the best first. Many lengths
// give one key (its multiples), and each is confirmed once.
std::vector<ContentKey> confirmedKeys(std::string_view sample, std::vector<ContentKey> fitted,
                                      const SearchHooks& hooks) {
    std::vector<const ContentKey*> distinct;
    std::vector<std::size_t> which(fitted.size());  // of each fit, in distinct
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        ContentKey& fit = fitted[i];
        fit.key = shortestPeriod(fit.key);
        const auto same = std::find_if(distinct.begin(), distinct.end(), [&](const ContentKey* k) {
            return k->key == fit.key && k->positionClasses == fit.positionClasses;
        });
        which[i] = static_cast<std::size_t>(same - distinct.begin());
        if (same == distinct.end()) {
            distinct.push_back(&fit);
        }
    }
    std::vector<char> confirmed(distinct.size());
    forEachInParallel(
        static_cast<int>(distinct.size()),
        [&](int index) {
            const auto at = static_cast<std::size_t>(index);
            confirmed[at] = confirmedAtTwice(sample, *distinct[at]) ? 1 : 0;
        },
        hooks);
    std::vector<ContentKey> keys;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        if (confirmed[which[i]] == 0) {
            continue;
        }
        const ContentKey& fit = fitted[i];
        const auto same = std::find_if(keys.begin(), keys.end(),
                                       [&](const ContentKey& k) { return k.key == fit.key; });
        if (same == keys.end()) {
            keys.push_back(fit);
        } else if (fit.gain > same->gain) {
            *same = fit;
        }
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ContentKey& a, const ContentKey& b) { return a.gain > b.gain; });
    return keys;
}

// The keys of findKeysByContent, of the given lengths (longest first).
std::vector<ContentKey> keysOfLengths(std::string_view sample, const std::vector<int>& tried,
                                      const SearchHooks& hooks);

}  // namespace

namespace {

std::pair<unsigned, double> bestAndMargin(const std::array<float, VALUES>& score, std::size_t bytes,
                                          unsigned first) {
    unsigned best = first;
    for (unsigned k = first + 1; k < VALUES; ++k) {
        best = score[k] > score[best] ? k : best;
    }
    // The margin over the second, in the spread of the others' scores: a
    // column the content does not tell gives a best that stands out by a
    // few spreads at most.
    // The spread of the key bytes an odd amount from the best, from their
    // quartiles: those an even amount away fit part of the column where the
    // best fits it (at positions whose weight is even), and stand apart in
    // tiers of their own.
    std::vector<float> others;
    float second = -INFINITY;
    for (unsigned k = first; k < VALUES; ++k) {
        if (k != best) {
            second = std::max(second, score[k]);
        }
        if (((k - best) & 1U) != 0 && std::isfinite(score[k])) {
            others.push_back(score[k]);
        }
    }
    std::sort(others.begin(), others.end());
    const double quartiles = others[others.size() * 3 / 4] - others[others.size() / 4];
    const double spread = std::max(quartiles / QUARTILES_PER_SPREAD, 1e-9);
    const double margin = static_cast<double>(score[best]) - second;
    // A key that fits only part of the column (the right key byte of one
    // position in three, where the key is three times as long) beats its
    // second by little for the bytes it reads.
    const auto read = static_cast<double>(std::max<std::size_t>(bytes, 1));
    return {best, std::min({margin, margin / spread * SPREAD_UNIT,
                            margin / read / MARGIN_PER_BYTE * ACCEPTED_MARGIN})};
}

}  // namespace

std::pair<unsigned, double> bestKeyByteAndMargin(const std::array<float, VALUES>& score,
                                                 std::size_t bytes) {
    return bestAndMargin(score, bytes, 1);
}

std::pair<unsigned, double> bestAmountAndMargin(const std::array<float, VALUES>& score,
                                                std::size_t bytes) {
    return bestAndMargin(score, bytes, 0);
}

namespace {

// Where the histograms tell no key: the fits that told at least half their
// columns, those whose lengths the differences rank best a key byte first
// (a key's multiples rank as well as it, less the bytes they lack; other
// lengths worse), completed by the model of residuals.
std::vector<ContentKey> completeFits(std::string_view sample, std::vector<LengthFit> fits,
                                     const SearchHooks& hooks) {
    fits.erase(std::remove_if(fits.begin(), fits.end(),
                              [&](const LengthFit& f) { return f.told * 2 < f.partKey.size(); }),
               fits.end());
    std::stable_sort(fits.begin(), fits.end(), [&](const LengthFit& a, const LengthFit& b) {
        return a.rankPerKeyByte > b.rankPerKeyByte;
    });
    fits.resize(std::min(fits.size(), COMPLETED_LENGTHS));
    std::vector<std::optional<ContentKey>> completed(fits.size());
    forEachInParallel(
        static_cast<int>(fits.size()),
        [&](int index) {
            const LengthFit& fit = fits[static_cast<std::size_t>(index)];
            completed[static_cast<std::size_t>(index)] =
                completeByResiduals(sample, fit.partKey, fit.partMargins);
        },
        hooks);
    std::vector<ContentKey> found;
    for (std::optional<ContentKey>& key : completed) {
        if (key) {
            found.push_back(*key);
        }
    }
    return confirmedKeys(sample, std::move(found), hooks);
}

}  // namespace

std::vector<ContentKey> findKeysByContent(std::string_view sample, LengthRange lengths,
                                          const SearchHooks& hooks) {
    const int longest = static_cast<int>(std::min<int64_t>(
        lengths.longest, static_cast<int64_t>(sample.size()) / CONTENT_BYTES_PER_KEY_BYTE));
    const int shortest = std::max(1, lengths.shortest);
    if (longest < shortest) {
        return {};
    }
    std::vector<int> tried(static_cast<std::size_t>(longest - shortest + 1));
    // The longest lengths first: they take longest, and the threads end together.
    for (std::size_t index = 0; index < tried.size(); ++index) {
        tried[index] = longest - static_cast<int>(index);
    }
    return keysOfLengths(sample, tried, hooks);
}

std::vector<ContentKey> findKeysByContentOf(std::string_view sample, std::span<const int> lengths,
                                            const SearchHooks& hooks) {
    const int longest = static_cast<int>(sample.size()) / CONTENT_BYTES_PER_KEY_BYTE;
    std::vector<int> tried;
    std::copy_if(lengths.begin(), lengths.end(), std::back_inserter(tried),
                 [&](int length) { return length >= 1 && length <= longest; });
    std::sort(tried.begin(), tried.end(), std::greater<>());
    tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
    return keysOfLengths(sample, tried, hooks);
}

namespace {

std::vector<ContentKey> keysOfLengths(std::string_view sample, const std::vector<int>& tried,
                                      const SearchHooks& hooks) {
    if (tried.empty()) {
        return {};
    }
    std::vector<RankedLength> ranked(tried.size());
    forEachInParallel(
        static_cast<int>(ranked.size()),
        [&](int index) {
            const auto at = static_cast<std::size_t>(index);
            ranked[at] = rankLength(sample, tried[at]);
        },
        hooks);
    const std::vector<RankedLength> chosen = lengthsToFit(std::move(ranked), sample);
    std::vector<LengthFit> fitted(chosen.size());
    SearchHooks quiet = hooks;
    quiet.progress = nullptr;
    // Those that take longest first, so that the threads end together: a fit
    // costs about its length, and one of few columns, fitted against the
    // whole file's histograms, about ten times as much a column.
    const auto cost = [&](std::size_t at) {
        const int length = chosen[at].length;
        return length < WHOLE_FIT_COLUMNS ? 10 * length : length;
    };
    std::vector<std::size_t> order(chosen.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
    forEachInParallel(
        static_cast<int>(chosen.size()),
        [&](int index) {
            const std::size_t at = order[static_cast<std::size_t>(index)];
            fitted[at] = fitLength(sample, chosen[at]);
        },
        quiet);
    std::vector<ContentKey> found;
    for (const LengthFit& fit : fitted) {
        if (fit.accepted) {
            found.push_back(*fit.accepted);
        }
    }
    std::vector<ContentKey> keys = confirmedKeys(sample, std::move(found), quiet);
    return keys.empty() ? completeFits(sample, std::move(fitted), quiet) : keys;
}

}  // namespace

double ownLogLikelihood(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    std::array<int64_t, VALUES> counts{};
    for (const char byte : bytes) {
        ++counts[static_cast<unsigned char>(byte)];
    }
    const auto n = static_cast<double>(bytes.size());
    double sum = 0;
    for (const int64_t count : counts) {
        sum +=
            count > 0 ? static_cast<double>(count) * std::log(static_cast<double>(count) / n) : 0.0;
    }
    return sum / n;
}

namespace {

// Relative weights of byte values over files of many kinds.
std::array<float, VALUES> buildCommonValueLogs() {
    std::array<double, VALUES> w{};
    w.fill(4);                                          // anything
    std::fill(w.begin() + 1, w.begin() + 32, 10);       // small numbers, control codes
    std::fill(w.begin() + 0x80, w.begin() + 0xC0, 12);  // UTF-8 follow bytes
    std::fill(w.begin() + 0xC2, w.begin() + 0xF0, 8);   // UTF-8 lead bytes
    std::fill(w.begin() + '!', w.begin() + 0x7F, 40);   // punctuation
    std::fill(w.begin() + '0', w.begin() + ':', 120);   // digits
    std::fill(w.begin() + 'A', w.begin() + '[', 70);
    std::fill(w.begin() + 'a', w.begin() + '{', 250);
    w[0] = 1500;
    w[' '] = 900;
    w['\n'] = 150;
    w['\t'] = 40;
    w['\r'] = 30;
    w[0xFF] = 120;
    const double total = std::accumulate(w.begin(), w.end(), 0.0);
    std::array<float, VALUES> logs{};
    for (std::size_t v = 0; v < VALUES; ++v) {
        logs[v] = static_cast<float>(std::log(w[v] / total));
    }
    return logs;
}

const std::array<float, VALUES> COMMON_VALUE_LOGS = buildCommonValueLogs();

std::array<int64_t, VALUES> histogram(std::string_view bytes) {
    std::array<int64_t, VALUES> counts{};
    for (const char byte : bytes) {
        ++counts[static_cast<unsigned char>(byte)];
    }
    return counts;
}

double shiftedFit(const std::array<int64_t, VALUES>& counts, unsigned shift, double n) {
    double sum = 0;
    for (unsigned v = 0; v < VALUES; ++v) {
        sum += static_cast<double>(counts[v]) * COMMON_VALUE_LOGS[(v + shift) & 0xFFU];
    }
    return sum / n;
}

}  // namespace

double commonValuesFit(std::string_view bytes) {
    return bytes.empty() ? 0 : shiftedFit(histogram(bytes), 0, static_cast<double>(bytes.size()));
}

double bestShiftedFit(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const std::array<int64_t, VALUES> counts = histogram(bytes);
    double best = -INFINITY;
    for (unsigned shift = 0; shift < VALUES; ++shift) {
        best = std::max(best, shiftedFit(counts, shift, static_cast<double>(bytes.size())));
    }
    return best;
}

}  // namespace quolt
