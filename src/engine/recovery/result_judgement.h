// Whether bytes a password gave are an original file or what a wrong key
// gives. A wrong key adds a shift that changes from byte to byte, which
// spreads any file's bytes nearly evenly over the 256 values; an original
// is far from even, each kind of file in its own way. So the bytes are
// coded by a few simple models that learn from the bytes themselves (their
// own histogram, by position modulo 2 and 4, after the byte before) and by
// two of text: the bits they save over 8 a byte are the evidence. Uniform
// bytes save s bits or more with a chance below 2^-s whatever the models
// (the code is a probability), which sets the thresholds without assuming
// a language. A near miss (a one-letter slip) changes the key at one
// position of the password only: the bytes under it then look like noise
// where the others do not, which the columns of the password tell.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quolt {

enum class ResultVerdict {
    Original,     // reads as an original file
    NotOriginal,  // reads as a wrong key's result
    TooWeak,      // too little to tell (a few bytes, or noise-like content
                  // in a known kind of file): let through
};

struct ResultJudgement {
    ResultVerdict verdict = ResultVerdict::NotOriginal;
    // log2 of how much likelier the content is as a file than as a wrong
    // key's uniform bytes, as its models code it.
    double contentBits = 0;
    // The bits the header of a known kind of file gives (0 for none).
    double headerBits = 0;
    std::string kind;  // what it reads as: "text", a kind of file, "data"
    // Key positions whose bytes look like a wrong key's, of the password
    // of slipLength characters.
    int slippedColumns = 0;
    int slipLength = 0;
    // NotOriginal for no other reason than content that reads as noise (as
    // a random file's would): other evidence may still decide.
    bool noiseOnly = false;
    // The reason, as told to the user: "reads as text (4.1 bits a byte)".
    std::string why;
};

// How many bytes of a result are judged (its start).
constexpr std::size_t JUDGED_RESULT_BYTES = 65536;

// Evidence, in bits, an original's content must give: a wrong key's reaches
// it once in 2^18 ...
constexpr double ORIGINAL_BITS = 18;
// ... and this many bits a byte: a wrong key whose shifts keep the lowest
// bits of each byte (an even difference of keys) saves a part of a bit.
constexpr double ORIGINAL_BITS_A_BYTE = 0.75;
// A known kind's header must give this many bits to vouch for noise-like
// content (compressed data, noise-like audio samples).
constexpr double HEADER_BITS = 24;
// A column of the password is a slip when its bytes are this many bits
// likelier as noise than as the rest of the result.
constexpr double SLIP_BITS = 20;

// Judges the start of a result (its first JUDGED_RESULT_BYTES bytes count)
// of a file of fileLength bytes, given by passwords of keyLengths
// characters (empty when unknown).
ResultJudgement judgeResult(std::string_view start, int64_t fileLength,
                            std::span<const int> keyLengths = {});

// Whether b is a with every byte moved by one amount, as the results of a
// repeating password and of its repetitions are: judged by their own
// statistics they are alike, so that only the values tell them apart.
bool shiftedCopies(std::string_view a, std::string_view b);

// How well the bytes' values sit where files hold them, in bits: most in
// the band of text (printable ASCII, tab, line ends, well-formed UTF-8) or
// zero. Of two
// shifted copies, one that moves many bytes out of the band is not the
// original.
double valueBits(std::string_view bytes);

}  // namespace quolt
