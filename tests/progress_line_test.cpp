// The progress line's text: sizes, rate and time left, cut to the room the
// row has.
#include "progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace quolt {
namespace {

TEST(ProgressLine, TextTellsSizesRateAndTimeLeft) {
    struct Case {
        int64_t done;
        int64_t total;
        double seconds;
        int width;
        std::string text;
    };
    constexpr int64_t MiB = int64_t{1} << 20;
    // clang-format off
    const Case cases[] = {
        {0,        64 * MiB, 0.0, 79, "0 B of 64.0 MiB"},                    // no rate yet
        {16 * MiB, 64 * MiB, 2.0, 79, "16.0 MiB of 64.0 MiB, 8.0 MiB/s, 0:06 left"},
        {512,      1536,     1.0, 79, "512 B of 1.5 KiB, 512 B/s, 0:02 left"},
        {1 * MiB,  8192 * MiB, 1.0, 79, "1.0 MiB of 8.0 GiB, 1.0 MiB/s, 2:16:31 left"},
        {16 * MiB, 64 * MiB, 2.0, 20, "16.0 MiB of 64.0 MiB"},                // cut to the room
        {16 * MiB, 64 * MiB, 2.0, 11, ""},                                    // too little room
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(progressText(c.done, c.total, c.seconds, c.width), c.text)
            << c.done << " " << c.width;
    }
}

}  // namespace
}  // namespace quolt
