// What the tests of faults share: the source bytes they start from, and a
// few small helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/engine_jobs.h"
#include "support/test_support.h"

namespace quolt::test {

// The source bytes of every row, and what they become.
struct Bodies {
    std::string original;
    std::string scrambled;  // under the password "pw"
};

inline Bodies bodiesOf(std::size_t length) {
    Bodies b;
    b.original = everyByte(length);
    for (std::size_t i = 0; i < length; i += 7) {
        b.original[i] = static_cast<char>('a' + i % 26);
    }
    b.scrambled = referenceTransform(b.original, Direction::Scramble, "pw");
    return b;
}

inline const Bodies BODIES = bodiesOf(70000);

inline struct stat statusOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Text pieces joined (operator+ chains trip a false warning of GCC 12).
inline std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string all;
    for (const std::string_view piece : pieces) {
        all += piece;
    }
    return all;
}

// True in a build with the address sanitizer, whose memory the limits of a
// run must leave room for.
inline bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace quolt::test
