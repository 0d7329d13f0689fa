// The progress line's text: sizes, rate and time left, cut to the room the
// row has; and on a terminal, a line that fits the terminal's width and is
// gone at the end.
#include "progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_run.h"
#include "support/terminal_screen.h"
#include "support/test_support.h"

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

// The lines drawn in what the terminal got from `from` on: each text
// between a carriage return and the erase to the row's end.
std::vector<std::string> drawnLines(const std::string& out, std::size_t from) {
    std::vector<std::string> lines;
    for (std::size_t at = out.find('\r', from); at != std::string::npos;
         at = out.find('\r', at + 1)) {
        const std::size_t erase = out.find("\x1b[K", at);
        if (erase != std::string::npos && out.find('\r', at + 1) > erase) {
            lines.push_back(out.substr(at + 1, erase - at - 1));
        }
    }
    return lines;
}

// A pass long enough for several redraws: the result goes into a FIFO read
// slowly. On a terminal of 30 columns, from the start or after a resize
// (SIGWINCH), every line drawn fits the row, and none is left at the end.
TEST(ProgressLine, FitsTheTerminalsWidthAndIsGoneAtTheEnd) {
    struct Case {
        const char* name;
        unsigned short startColumns;
    };
    const Case cases[] = {{"30 columns from the start", 30}, {"80 columns, then 30", 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory scratch;
        test::writeFile("big", test::everyByte(4 << 20));
        test::PtyOptions options;
        options.command = {"/bin/sh", "-c",
                           "mkfifo slow || exit 1; (exec 3<slow; while [ \"$(head -c 65536 <&3 | "
                           "wc -c)\" -gt 0 ]; do sleep 0.05; done) & exec \"$Q\" -sc "
                           "--password-env=PW big >slow"};
        options.environment = {"Q=" + test::quoltBinary(), "PW=pw"};
        options.columns = c.startColumns;
        test::PtyRun run(scratch.path(), options);
        ASSERT_TRUE(run.readUntil("MiB of")) << run.output();
        run.resize(25, 30);
        const std::size_t resized = run.output().size();
        ASSERT_TRUE(run.waitForEnd()) << run.output();
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << run.status();
        std::vector<std::string> lines = drawnLines(run.output(), resized);
        // One line may have been on its way before the resize.
        ASSERT_GE(lines.size(), 2U) << run.output();
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_LT(lines[i].size(), 30U) << lines[i];
        }
        if (c.startColumns == 30) {
            for (const std::string& row : test::terminalScreen(run.output(), 25, 30)) {
                EXPECT_EQ(row.find("MiB"), std::string::npos) << row;
            }
        }
    }
}

}  // namespace
}  // namespace quolt
