#include "result_judgement.h"

#include <math.h>  // lgamma_r

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "residual_fit.h"
#include "signatures.h"
#include "transform.h"

namespace quolt {
namespace {

constexpr int VALUES = 256;
constexpr double BYTE_BITS = 8;
// The models of the content, uniform bytes among them, weigh alike.
constexpr int MODELS = 7;
// A text model's bytes take this share of it ...
constexpr double SPACE_SHARE = 0.14;
constexpr double LOWER_SHARE = 0.50;
constexpr double UPPER_SHARE = 0.08;
constexpr double DIGIT_SHARE = 0.08;
constexpr double PUNCTUATION_SHARE = 0.10;
constexpr double LINE_SHARE = 0.04;  // tab, line feed, carriage return
// ... and every other byte the rest.
constexpr double OTHER_SHARE =
    1 - SPACE_SHARE - LOWER_SHARE - UPPER_SHARE - DIGIT_SHARE - PUNCTUATION_SHARE - LINE_SHARE;
// The weight of the byte-before model's own counts against the histogram's.
constexpr double CONTEXT_PRIOR = 2;
// Fewer bytes than this can hold no evidence that decides: let through.
constexpr std::size_t FEWEST_JUDGED = 7;
// A password's columns are compared when each holds this many bytes.
constexpr std::size_t COLUMN_BYTES = 8;
// Groups of the weight save more than those of other periods by this many
// times the spread of theirs, and SLIP_BITS more, in a wrong key's result.
constexpr double CONTROL_SPREADS = 5;
constexpr double SPREAD_FLOOR = 0.5;
// A slipped column saves less than this share of what the others save a
// byte, by its own histogram.
constexpr double SLIP_RATE_SHARE = 0.25;
// The rest of a result tells slips when it saves this many bits a byte.
constexpr double STRUCTURED_RATE = 0.5;
// Text shifted by one amount saves this many bits a byte under the text
// model once shifted back.
constexpr double SHIFTED_TEXT_RATE = 1.0;
// ... with this share of text bytes, this share more than unshifted, and
// no byte value above this share.
constexpr double SHIFTED_TEXT_SHARE = 0.7;
constexpr double SHIFT_GAIN_SHARE = 0.1;
// ... and the text model saves this many bits more, at least. Bytes that
// read as text already are shifted text when a shift back brings this share
// of spaces where there were fewer than that.
constexpr double SHIFT_GAIN_BITS = 8;
constexpr double SPACES = 0.05;
constexpr double FEW_SPACES = 0.02;
// ... and the text model then saves this many bits a byte more: text
// shifted a little saves most of a bit, while text whose quotes or other
// signs happen to sit next to the space (JSON without spaces) saves little.
constexpr double SPACED_GAIN_RATE = 0.25;
constexpr double DOMINANT_SHARE = 0.3;
// A text's bytes: printable, or the controls of lines.
constexpr double TEXT_SHARE = 0.99;

// The text model, of lower-case letters mostly or (capitals) of upper-case.
std::array<double, VALUES> textModelBits(bool capitals) {
    const double lower = capitals ? UPPER_SHARE : LOWER_SHARE;
    const double upper = capitals ? LOWER_SHARE : UPPER_SHARE;
    std::array<double, VALUES> bits{};
    for (int v = 0; v < VALUES; ++v) {
        double p = OTHER_SHARE / (VALUES - 98);
        if (v == ' ') {
            p = SPACE_SHARE;
        } else if (v >= 'a' && v <= 'z') {
            p = lower / 26;
        } else if (v >= 'A' && v <= 'Z') {
            p = upper / 26;
        } else if (v >= '0' && v <= '9') {
            p = DIGIT_SHARE / 10;
        } else if (v > ' ' && v < 127) {
            p = PUNCTUATION_SHARE / 32;
        } else if (v == '\t' || v == '\n' || v == '\r') {
            p = LINE_SHARE / 3;
        }
        bits[static_cast<std::size_t>(v)] = -std::log2(p);
    }
    return bits;
}

const std::array<double, VALUES> TEXT_MODEL_BITS = textModelBits(false);
const std::array<double, VALUES> CAPITALS_MODEL_BITS = textModelBits(true);

// An adaptive histogram: each byte coded by the counts of those before it,
// each value starting at one half.
struct Histogram {
    std::array<uint32_t, VALUES> count{};
    uint32_t total = 0;
    double probability(unsigned char v) const { return (count[v] + 0.5) / (total + VALUES / 2.0); }
    void add(unsigned char v) {
        ++count[v];
        ++total;
    }
};

// The bits each model saves over 8 a byte.
std::array<double, MODELS - 1> modelSavings(std::string_view bytes) {
    Histogram order0;
    std::array<Histogram, 2> byTwo;
    std::array<Histogram, 4> byFour;
    std::vector<uint32_t> afterCount(std::size_t{VALUES} * VALUES);
    std::array<uint32_t, VALUES> afterTotal{};
    double bits0 = 0;
    double bits2 = 0;
    double bits4 = 0;
    double bitsAfter = 0;
    double bitsText = 0;
    double bitsCapitals = 0;
    unsigned char before = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto v = static_cast<unsigned char>(bytes[i]);
        const double p0 = order0.probability(v);
        bits0 -= std::log2(p0);
        bits2 -= std::log2(byTwo[i % 2].probability(v));
        bits4 -= std::log2(byFour[i % 4].probability(v));
        uint32_t& seen = afterCount[std::size_t{before} * VALUES + v];
        bitsAfter -= std::log2((seen + CONTEXT_PRIOR * p0) / (afterTotal[before] + CONTEXT_PRIOR));
        bitsText += TEXT_MODEL_BITS[v];
        bitsCapitals += CAPITALS_MODEL_BITS[v];
        order0.add(v);
        byTwo[i % 2].add(v);
        byFour[i % 4].add(v);
        ++seen;
        ++afterTotal[before];
        before = v;
    }
    const double plain = BYTE_BITS * static_cast<double>(bytes.size());
    return {plain - bits0,     plain - bits2,    plain - bits4,
            plain - bitsAfter, plain - bitsText, plain - bitsCapitals};
}

// log2 of the mean of 2^s over the models, uniform bytes (saving 0) among
// them: a mixture of them is itself a code.
double mixedSavings(const std::array<double, MODELS - 1>& savings) {
    double best = 0;
    for (const double s : savings) {
        best = std::max(best, s);
    }
    double sum = std::exp2(-best);
    for (const double s : savings) {
        sum += std::exp2(s - best);
    }
    return best + std::log2(sum) - std::log2(double{MODELS});
}

// The bits the best kind's header gives, its kind, and how many of the
// file's first bytes it holds intact.
struct HeaderMatch {
    double bits = 0;
    std::string_view kind;
    int64_t span = 0;
};

HeaderMatch matchHeader(std::string_view start, int64_t fileLength) {
    HeaderMatch best;
    for (const FileSignature& signature : fileSignatures()) {
        const std::string_view at = start.size() > signature.at ? start.substr(signature.at) : "";
        if (!at.starts_with(signature.bytes.substr(0, signature.telling))) {
            continue;
        }
        int matched = 0;
        int64_t span = 0;
        bool intact = true;
        for (const KnownByte& byte : signatureBytes(signature, fileLength)) {
            const auto offset = static_cast<std::size_t>(byte.offset);
            const bool same =
                offset < start.size() && static_cast<unsigned char>(start[offset]) == byte.plain;
            matched += same ? 1 : 0;
            intact = intact && same;
            if (intact && signature.at == 0) {
                span = byte.offset + 1;
            }
        }
        const double bits = BYTE_BITS * matched;
        if (bits > best.bits) {
            best = {bits, signature.kind, span};
        }
    }
    return best;
}

// log Gamma(x) for x > 0, safe to call on several threads at once, where
// std::lgamma sets the sign in a global.
double logGamma(double x) {
    int sign = 0;
    return lgamma_r(x, &sign);
}

// log2 of the chance of the counts under a histogram that learns them.
double adaptiveLog2(const std::array<uint32_t, VALUES>& counts, uint32_t total) {
    // log Gamma(c + 1/2) / Gamma(1/2) of the counts most often met, made once.
    static const std::vector<double> lowCounts = [] {
        std::vector<double> made(4096);
        for (std::size_t c = 0; c < made.size(); ++c) {
            made[c] = logGamma(static_cast<double>(c) + 0.5) - logGamma(0.5);
        }
        return made;
    }();
    double sum = 0;
    for (const uint32_t c : counts) {
        if (c > 0) {
            sum += c < lowCounts.size() ? lowCounts[c] : logGamma(c + 0.5) - logGamma(0.5);
        }
    }
    sum -= logGamma(total + VALUES / 2.0) - logGamma(VALUES / 2.0);
    return sum / std::log(2.0);
}

// The bits a column's bytes save under a histogram that learns them, a byte.
double ownRate(const std::array<uint32_t, VALUES>& counts) {
    const uint32_t own = std::accumulate(counts.begin(), counts.end(), uint32_t{0});
    return (BYTE_BITS * own + adaptiveLog2(counts, own)) / own;
}

// Whether column j is near noise on its own and far likelier as noise than
// as the bytes under the other key positions of its group (alike modulo 4).
bool slipByHistogram(std::string_view bytes, int length,
                     const std::vector<std::array<uint32_t, VALUES>>& counts, std::size_t j,
                     std::size_t group) {
    std::array<uint32_t, VALUES> pool{};
    uint32_t poolTotal = 0;
    for (std::size_t other = j % group; other < counts.size(); other += group) {
        if (other == j) {
            continue;
        }
        for (std::size_t v = 0; v < VALUES; ++v) {
            pool[v] += counts[other][v];
            poolTotal += counts[other][v];
        }
    }
    double asRest = 0;
    for (std::size_t v = 0; v < VALUES; ++v) {
        asRest +=
            counts[j][v] * (std::log2((pool[v] + 0.5) / (poolTotal + VALUES / 2.0)) + BYTE_BITS);
    }
    // A column unlike the others but as structured in its own way is a field
    // of a record, not a slip.
    const double restRate = (BYTE_BITS * poolTotal + adaptiveLog2(pool, poolTotal)) / poolTotal;
    // Against the rest near noise, a column's misfit is the rest's
    // estimation noise, not a slip. A column whose values are spread evenly
    // but whose sequence is structured (the low bytes of growing offsets or
    // of smooth samples) is a lane of records.
    return restRate >= STRUCTURED_RATE && asRest < -SLIP_BITS &&
           ownRate(counts[j]) < SLIP_RATE_SHARE * restRate &&
           !sequenceTellsColumn(bytes, length, j, SLIP_RATE_SHARE * restRate, SLIP_BITS);
}

// Whether a column whose values are near noise where another column's are
// structured (the low bytes of sound samples under the right key or a wrong
// one, beside their high bytes) is a slip by the sequence of its lane:
// another key byte there mends its residuals by SLIP_BITS, the cost of its
// choice paid.
bool slipBySequence(std::string_view bytes, int length, std::size_t column, double rate,
                    double mostStructured) {
    if (mostStructured < STRUCTURED_RATE || rate >= SLIP_RATE_SHARE * mostStructured) {
        return false;
    }
    return columnRepairBits(bytes, length, column) >= SLIP_BITS;
}

// How many columns of a password of `length` characters look like a wrong
// key's, by their values or else by their sequence. Mending a slipped
// column's neighbours in its lane mends part of its residuals too, so the
// sequence tells that one column slipped, not which alone.
int slippedColumns(std::string_view bytes, int length) {
    const auto columns = static_cast<std::size_t>(length);
    std::vector<std::array<uint32_t, VALUES>> counts(columns);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ++counts[i % columns][static_cast<unsigned char>(bytes[i])];
    }
    const int alike = std::gcd(length, 4);
    const std::size_t group = length / alike >= 2 ? static_cast<std::size_t>(alike) : 1;
    int slipped = 0;
    for (std::size_t j = 0; j < columns; ++j) {
        slipped += slipByHistogram(bytes, length, counts, j, group) ? 1 : 0;
    }
    if (slipped > 0) {
        return slipped;
    }
    std::vector<double> rates(columns);
    std::transform(counts.begin(), counts.end(), rates.begin(), ownRate);
    const double mostStructured = *std::max_element(rates.begin(), rates.end());
    for (std::size_t j = 0; j < columns; ++j) {
        if (slipBySequence(bytes, length, j, rates[j], mostStructured)) {
            return 1;
        }
    }
    return 0;
}

// How much better the bytes are coded when their histogram may change with
// the weight M = (offset + 1) mod 213 of their position, beyond what the
// position modulo 4 explains. A wrong key adds c' - M * K'(J) less the right
// shift: when the keys differ by d = 2^t * m, that difference changes with M
// modulo 2^(8 - t) only, and slowly across M for a small m, so bytes grouped
// by M that way are copies of one another shifted apart. An original knows
// nothing of the weight.
// The bits bytes take coded by histograms that learn them, one for each
// lane (the position modulo 4) and group of positions: `grouping` 0 groups
// the positions' values modulo `period` in eight ranges, another number
// takes them modulo that number.
double groupedBits(std::string_view bytes, int period, int grouping) {
    constexpr std::size_t RANGES = 8;
    constexpr std::size_t LANES = 4;
    const std::size_t groups = grouping == 0 ? RANGES : static_cast<std::size_t>(grouping);
    std::vector<std::array<uint32_t, VALUES>> counts(groups * LANES);
    std::vector<uint32_t> totals(groups * LANES);
    const auto cycle = static_cast<std::size_t>(period);
    // The histogram of each place in the cycle, for lane 0.
    std::vector<std::size_t> firstLane(cycle);
    for (std::size_t place = 0; place < cycle; ++place) {
        const std::size_t group = grouping == 0 ? place * RANGES / cycle : place % groups;
        firstLane[place] = group * LANES;
    }
    std::size_t place = 1 % cycle;  // that of position i + 1
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t at = firstLane[place] + i % LANES;
        ++counts[at][static_cast<unsigned char>(bytes[i])];
        ++totals[at];
        place = place + 1 == cycle ? 0 : place + 1;
    }
    double bits = 0;
    for (std::size_t at = 0; at < counts.size(); ++at) {
        bits -= adaptiveLog2(counts[at], totals[at]);
    }
    return bits;
}

double weightStructureBits(std::string_view bytes) {
    // The weight repeats every 213 positions; periods near it group the
    // positions as evenly, unrelated to the weight: what the groups save
    // there, and how much that varies, is what any grouping saves a file.
    constexpr int WEIGHT_PERIOD = static_cast<int>(POSITION_WEIGHT_PERIOD);
    constexpr std::array<int, 6> CONTROL_PERIODS = {199, 205, 209, 211, 217, 223};
    // Eight ranges of weights, then the weight modulo 2 to 32.
    constexpr std::array<int, 6> GROUPINGS = {0, 2, 4, 8, 16, 32};
    double most = 0;
    for (const int grouping : GROUPINGS) {
        double sum = 0;
        double squares = 0;
        for (const int period : CONTROL_PERIODS) {
            const double bits = groupedBits(bytes, period, grouping);
            sum += bits;
            squares += bits * bits;
        }
        const double count = CONTROL_PERIODS.size();
        const double mean = sum / count;
        // Six periods tell their spread roughly: it is at least about that of
        // bytes split at random, half a bit a square root of the bytes.
        const double spread = std::max(std::sqrt(std::max(0.0, squares / count - mean * mean)),
                                       SPREAD_FLOOR * std::sqrt(static_cast<double>(bytes.size())));
        most = std::max(
            most, mean - groupedBits(bytes, WEIGHT_PERIOD, grouping) - CONTROL_SPREADS * spread);
    }
    return most;
}

bool isTextByte(unsigned char v) {
    return (v >= ' ' && v < 127) || v == '\t' || v == '\n' || v == '\r' || v == '\f';
}

// The length of the UTF-8 sequence that starts at `at`, 0 when there is none.
std::size_t utf8Sequence(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0                 ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    if (length == 0 || lead > 0xF4) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A sequence cut by the end of the judged bytes counts as whole.
        if (at + k < bytes.size() && (static_cast<unsigned char>(bytes[at + k]) & 0xC0U) != 0x80U) {
            return 0;
        }
    }
    return length;
}

std::string textKind(std::string_view bytes) {
    std::size_t text = 0;
    std::size_t wide = 0;
    bool utf8 = true;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto v = static_cast<unsigned char>(bytes[i]);
        if (v < 128) {
            text += isTextByte(v) ? 1U : 0U;
            ++i;
            continue;
        }
        const std::size_t sequence = utf8Sequence(bytes, i);
        utf8 = utf8 && sequence > 0;
        wide += sequence > 0 ? 1U : 0U;
        text += sequence;
        i += std::max<std::size_t>(sequence, 1);
    }
    const bool readable =
        static_cast<double>(text) >= TEXT_SHARE * static_cast<double>(bytes.size());
    if (readable && wide == 0) {
        return "text";
    }
    if (readable && utf8) {
        return "UTF-8 text";
    }
    std::size_t zeros = 0;
    std::size_t asciiOdd = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        zeros += bytes[i + 1] == '\0' ? 1U : 0U;
        asciiOdd +=
            bytes[i + 1] == '\0' && isTextByte(static_cast<unsigned char>(bytes[i])) ? 1U : 0U;
    }
    if (bytes.size() >= 2 &&
        static_cast<double>(zeros) >= 0.5 * static_cast<double>(bytes.size() / 2) && asciiOdd > 0) {
        return "UTF-16 text";
    }
    return "data";
}

// The shift other than 0 that turns the bytes into text, when one does: a
// wrong key whose constant differs shifts every byte by one amount besides,
// which the learning models do not see. Text a shift makes is far more
// readable than the bytes were, and no value dominates it as zeros do a
// sparse binary file.
struct Readability {
    double text = 0;   // bytes of text
    double saved = 0;  // bits the text model saves
};

Readability readabilityShifted(const std::array<uint32_t, VALUES>& counts, int shift) {
    Readability r;
    for (int v = 0; v < VALUES; ++v) {
        const auto back = static_cast<unsigned char>((v - shift) & 0xFF);
        const double c = counts[static_cast<std::size_t>(v)];
        r.text += isTextByte(back) ? c : 0;
        r.saved += c * (BYTE_BITS - TEXT_MODEL_BITS[back]);
    }
    return r;
}

int textShift(std::string_view bytes, bool readsAsText) {
    std::array<uint32_t, VALUES> counts{};
    for (const char byte : bytes) {
        ++counts[static_cast<unsigned char>(byte)];
    }
    const auto n = static_cast<double>(bytes.size());
    if (*std::max_element(counts.begin(), counts.end()) > DOMINANT_SHARE * n) {
        return 0;
    }
    const Readability asIs = readabilityShifted(counts, 0);
    const auto spacesAt = [&](int shift) {
        return static_cast<double>(counts[static_cast<std::size_t>((' ' + shift) & 0xFF)]);
    };
    for (int shift = 1; shift < VALUES; ++shift) {
        // A shift that makes spaces of zero or 0xFF bytes, the fill of
        // binary files, makes text of a binary file that holds some: it
        // tells nothing.
        const auto spaceFrom = static_cast<unsigned char>(' ' + shift);
        if (spaceFrom == 0 || spaceFrom == 0xFF) {
            continue;
        }
        const Readability r = readabilityShifted(counts, shift);
        const double gain = r.saved - asIs.saved;
        const bool better = r.saved >= SHIFTED_TEXT_RATE * n;
        // Printable bytes shifted a little stay printable: then the spaces
        // a shift back brings tell it.
        const bool spaced = spacesAt(0) < FEW_SPACES * n && spacesAt(shift) >= SPACES * n &&
                            gain >= std::max(SHIFT_GAIN_BITS, SPACED_GAIN_RATE * n);
        const bool readable = r.text >= SHIFTED_TEXT_SHARE * n &&
                              r.text >= asIs.text + SHIFT_GAIN_SHARE * n &&
                              gain >= std::max(SHIFT_GAIN_BITS, SHIFTED_TEXT_RATE * n);
        if (better && (spaced || (!readsAsText && readable))) {
            return shift;
        }
    }
    return 0;
}

// The bits a known kind's header must give, once every byte is moved back
// by one amount, to tell a shifted copy of that kind: far beyond what any of
// the 255 shifts of an original's first bytes reaches by chance.
constexpr double SHIFTED_HEADER_BITS = 40;

struct ShiftedHeader {
    int shift = 0;  // 0 for none
    std::string_view kind;
};

// Whether the moved bytes hold the kind's header, but for bytes under one
// character of a password of one of keyLengths characters (a slip leaves
// those wrong besides), with SHIFTED_HEADER_BITS at least.
bool holdsMovedHeader(std::string_view moved, const std::vector<KnownByte>& header,
                      std::span<const int> keyLengths) {
    int matched = 0;
    std::vector<int64_t> wrong;
    for (const KnownByte& byte : header) {
        const auto offset = static_cast<std::size_t>(byte.offset);
        if (offset >= moved.size()) {
            continue;
        }
        if (static_cast<unsigned char>(moved[offset]) == byte.plain) {
            ++matched;
        } else {
            wrong.push_back(byte.offset);
        }
    }
    if (BYTE_BITS * matched < SHIFTED_HEADER_BITS || 2 * wrong.size() > header.size()) {
        return false;
    }
    if (wrong.empty()) {
        return true;
    }
    return std::any_of(keyLengths.begin(), keyLengths.end(), [&](int length) {
        return length >= 2 && std::all_of(wrong.begin(), wrong.end(), [&](int64_t offset) {
                   return (offset - wrong.front()) % length == 0;
               });
    });
}

// The shift by which every byte of the result moved from a file of a known
// kind (the header matches once the shift is undone), if any.
ShiftedHeader headerShift(std::string_view bytes, int64_t fileLength,
                          std::span<const int> keyLengths) {
    std::size_t span = 0;
    std::vector<std::vector<KnownByte>> headers;
    for (const FileSignature& signature : fileSignatures()) {
        span = std::max(span, signature.at + signature.bytes.size());
        headers.push_back(signatureBytes(signature, fileLength));
    }
    std::string moved(bytes.substr(0, span));
    for (int shift = 1; shift < VALUES; ++shift) {
        for (char& byte : moved) {
            byte = static_cast<char>(static_cast<unsigned char>(byte) - 1U);
        }
        for (std::size_t row = 0; row < headers.size(); ++row) {
            if (holdsMovedHeader(moved, headers[row], keyLengths)) {
                return {shift, fileSignatures()[row].kind};
            }
        }
    }
    return {};
}

std::string numberText(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

namespace {

// Whether the result reads as a wrong key's by what a wrong key leaves that
// an original never shows: a slipped column, a shift that changes with the
// weight, one shift of every byte. Tells why in the judgement.
bool readsAsWrongKey(std::string_view bytes, int64_t fileLength, std::span<const int> keyLengths,
                     const HeaderMatch& header, ResultJudgement& judgement) {
    const bool vouched = header.bits >= HEADER_BITS;
    for (const int length : keyLengths) {
        if (length < 2 || bytes.size() / static_cast<std::size_t>(length) < COLUMN_BYTES ||
            (vouched && header.span >= length)) {
            continue;
        }
        if (const int slipped = slippedColumns(bytes, length); slipped > 0) {
            judgement.slippedColumns = slipped;
            judgement.slipLength = length;
            judgement.why = "the bytes under " + std::to_string(slipped) + " of the " +
                            std::to_string(length) +
                            " characters of the password read as a wrong key's (a slip?)";
            return true;
        }
    }
    if (bytes.size() >= FEWEST_JUDGED && (judgement.kind == "data" || judgement.kind == "text")) {
        if (const int shift = textShift(bytes, judgement.kind == "text"); shift != 0) {
            judgement.why = "reads as text with every byte shifted by " + std::to_string(shift) +
                            ", as a wrong key's result does";
            return true;
        }
    }
    if (header.bits < HEADER_BITS) {
        if (const ShiftedHeader shifted = headerShift(bytes, fileLength, keyLengths);
            shifted.shift != 0) {
            judgement.why = "reads as a " + std::string(shifted.kind) +
                            " with every byte shifted by " + std::to_string(shifted.shift) +
                            ", as a wrong key's result does";
            return true;
        }
    }
    if (weightStructureBits(bytes) >= SLIP_BITS) {
        judgement.why = "its bytes change with the weight of their position, as a wrong key's do";
        return true;
    }
    return false;
}

// The verdict of the content's evidence and the header's.
void judgeEvidence(std::size_t judged, const HeaderMatch& header, ResultJudgement& judgement) {
    const auto n = static_cast<double>(judged);
    const double needed = std::max(ORIGINAL_BITS, ORIGINAL_BITS_A_BYTE * n);
    const std::string perByte = numberText(judgement.contentBits / n, 2);
    if (judgement.contentBits >= needed) {
        judgement.verdict = ResultVerdict::Original;
        judgement.why = "reads as " + judgement.kind + " (" + perByte + " bits a byte saved)";
    } else if (header.bits >= HEADER_BITS) {
        judgement.verdict = ResultVerdict::TooWeak;
        judgement.why = "reads as a " + judgement.kind + " by its header (" +
                        numberText(header.bits, 0) + " bits); its content is noise-like";
    } else if (judged < FEWEST_JUDGED) {
        judgement.verdict = ResultVerdict::TooWeak;
        judgement.why = "too short to judge";
    } else {
        judgement.verdict = ResultVerdict::NotOriginal;
        judgement.noiseOnly = true;
        judgement.why = "reads as noise, as a wrong key's result does (" + perByte +
                        " bits a byte saved, " + numberText(needed, 0) + " bits needed in all)";
    }
}

}  // namespace

ResultJudgement judgeResult(std::string_view start, int64_t fileLength,
                            std::span<const int> keyLengths) {
    const std::string_view bytes = start.substr(0, JUDGED_RESULT_BYTES);
    ResultJudgement judgement;
    if (bytes.empty()) {
        judgement.verdict = ResultVerdict::TooWeak;
        judgement.kind = "empty";
        judgement.why = "empty: nothing to judge";
        return judgement;
    }
    const HeaderMatch header = matchHeader(bytes, fileLength);
    judgement.headerBits = header.bits;
    judgement.contentBits = mixedSavings(modelSavings(bytes));
    judgement.kind = header.bits >= HEADER_BITS ? std::string(header.kind) : textKind(bytes);
    if (readsAsWrongKey(bytes, fileLength, keyLengths, header, judgement)) {
        judgement.verdict = ResultVerdict::NotOriginal;
        return judgement;
    }
    judgeEvidence(bytes.size(), header, judgement);
    return judgement;
}

bool shiftedCopies(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    const auto shift = static_cast<unsigned char>(b[0] - a[0]);
    return std::equal(a.begin(), a.end(), b.begin(), [shift](char x, char y) {
        return static_cast<unsigned char>(y - x) == shift;
    });
}

namespace {

// How many bytes of a well-formed UTF-8 character of more than one byte
// begin at `at`; 0 when none does.
std::size_t utf8CharacterAt(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > bytes.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0U) != 0x80U) {
            return 0;
        }
    }
    return length;
}

}  // namespace

double valueBits(std::string_view bytes) {
    // Files hold their values mostly where text does (printable ASCII, tab,
    // line ends, the characters of UTF-8) or as zero bytes; a shift moves
    // part of them out of that band. Within it every value is alike, so
    // that no kind of text is preferred to another.
    constexpr double IN_BAND = 0.9;
    constexpr double BAND_VALUES = 99;  // 95 printable, tab, LF, CR, zero
    const double inBand = std::log2(IN_BAND / BAND_VALUES);
    const double outOfBand = std::log2((1 - IN_BAND) / (256 - BAND_VALUES));
    double bits = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto value = static_cast<unsigned char>(bytes[at]);
        const bool banded = (value >= 0x20 && value < 0x7F) || value == '\t' || value == '\n' ||
                            value == '\r' || value == 0;
        const std::size_t character = banded ? 1 : utf8CharacterAt(bytes, at);
        bits += character > 0 ? inBand * static_cast<double>(character) : outOfBand;
        at += character > 0 ? character : 1;
    }
    return bits;
}

}  // namespace quolt
