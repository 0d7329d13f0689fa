// The key of a scrambled file of any kind, from its content alone. The bytes
// under every key byte come from one distribution, the file's own, so the
// key is the one that makes all columns of the file alike: with Q = C + M *
// K(J) (C the scrambled byte, M = I mod 213) the columns hold the original
// bytes all shifted by the one constant c, which no model of the content
// can see; the key schedule gives c once the key is known.
//
// The length is ranked first from the differences C[I + t L] - C[I], which
// c leaves out: where two bytes L apart under one key byte are equal, the
// difference tells that key byte. The best lengths, and their divisors, are
// then fitted closely: each key byte re-picked against the pooled histogram
// of the other columns until none changes, with a histogram for each
// position modulo 1, 2 or 4 (16-bit samples, aligned binary records).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recovery_types.h"

namespace quolt {

// Bytes of the file a key byte needs at least, for its column to be told.
constexpr int CONTENT_BYTES_PER_KEY_BYTE = 16;

struct ContentKey {
    std::string key;          // the shortest period of the key found
    int fittedLength = 0;     // the length it was fitted at: a multiple of the key's
    double gain = 0;          // nats a byte over evenly spread bytes, less the key's cost
    double margin = 0;        // nats by which the weakest column's choice beats its second
    int positionClasses = 1;  // histograms of the model: one per position mod this
};

// The keys whose columns all read alike beyond doubt, each once (as its
// shortest period), the best fit first. sample is the file's first bytes.
std::vector<ContentKey> findKeysByContent(std::string_view sample, LengthRange lengths,
                                          const SearchHooks& hooks);

// The same for the given lengths only (the periods a double scramble's key
// can have, say); those the sample is too short for are left out.
std::vector<ContentKey> findKeysByContentOf(std::string_view sample, std::span<const int> lengths,
                                            const SearchHooks& hooks);

// The mean log-likelihood a byte of the bytes under their own histogram:
// minus their entropy in nats (0 for one value, -log 256 at most for evenly
// spread bytes).
double ownLogLikelihood(std::string_view bytes);

// How well the bytes' values, as they stand, fit what files commonly hold
// (NUL, ASCII text, 0xFF, the lead and follow bytes of UTF-8): a mean
// log-likelihood a byte. Blind to nothing: a shift of every byte changes it,
// which is what tells a shift of the whole file.
double commonValuesFit(std::string_view bytes);

// The same for the bytes shifted by every amount 0 to 255: the best fit.
double bestShiftedFit(std::string_view bytes);

}  // namespace quolt
