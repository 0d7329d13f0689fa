// Key bytes of two passwords tied by sums: where the sum of a key byte of
// each password is known (from a known byte of a double scramble, or from
// the one key the two passwords add up to), ties of many such sums leave
// one value open for each group of tied bytes.
#pragma once

#include <cstddef>
#include <vector>

namespace quolt {

// Key bytes tied by sums: the value of a byte is sign * (its group's root's
// value) + offset, modulo 256. Bytes of the first key are 0 to L1 - 1, of
// the second L1 to L1 + L2 - 1.
struct SumTies {
    std::vector<int> parent;
    std::vector<bool> negated;
    std::vector<unsigned> offset;
    int groups = 0;

    explicit SumTies(int size)
        : parent(static_cast<std::size_t>(size)),
          negated(static_cast<std::size_t>(size)),
          offset(static_cast<std::size_t>(size)) {}

    void reset() {
        for (std::size_t i = 0; i < parent.size(); ++i) {
            parent[i] = static_cast<int>(i);
            negated[i] = false;
            offset[i] = 0;
        }
        groups = static_cast<int>(parent.size());
    }

    // The root of x, with x's value in terms of it.
    int find(int x) {
        const auto at = static_cast<std::size_t>(x);
        const int up = parent[at];
        if (up == x) {
            return x;
        }
        const int root = find(up);
        const auto upAt = static_cast<std::size_t>(up);
        // value(x) = s * value(up) + o, value(up) = s' * value(root) + o'.
        offset[at] = (offset[at] + (negated[at] ? 0U - offset[upAt] : offset[upAt])) & 0xFFU;
        negated[at] = negated[at] != negated[upAt];
        parent[at] = root;
        return root;
    }

    unsigned valueOf(int x, unsigned rootValue) {
        find(x);
        const auto at = static_cast<std::size_t>(x);
        return ((negated[at] ? 0U - rootValue : rootValue) + offset[at]) & 0xFFU;
    }

    // value(x) + value(y) = sum; false when the ties already say otherwise.
    bool tie(int x, int y, unsigned sum) {
        const int rx = find(x);
        const int ry = find(y);
        const auto ax = static_cast<std::size_t>(x);
        const auto ay = static_cast<std::size_t>(y);
        if (rx == ry) {
            // Bytes of the two keys stand with opposite signs in a group, so
            // the root's value drops out of their sum.
            return negated[ax] != negated[ay] && ((offset[ax] + offset[ay]) & 0xFFU) == sum;
        }
        // value(ry) = sy * (sum - ox - oy - sx * value(rx)).
        // (y may be its own root: its sign is read before the root's is set.)
        const unsigned rest = (sum - offset[ax] - offset[ay]) & 0xFFU;
        const bool xNegated = negated[ax];
        const bool yNegated = negated[ay];
        const auto r = static_cast<std::size_t>(ry);
        parent[r] = rx;
        negated[r] = xNegated == yNegated;
        offset[r] = (yNegated ? 0U - rest : rest) & 0xFFU;
        --groups;
        return true;
    }
};

}  // namespace quolt
