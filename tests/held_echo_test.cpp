// A pass's echo held back on a terminal: what is sent leaves the screen the
// full echo leaves, whatever the length and the column it starts at, and a
// long echo costs the terminal a few kilobytes only.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "screen.h"
#include "support/terminal_screen.h"
#include "support/test_support.h"

namespace quolt {
namespace {

// Everything the console streams to a pseudo-terminal of 80x25, read as it
// comes so that a long stream never blocks.
class TerminalRecording {
  public:
    TerminalRecording() {
        termios raw{};
        cfmakeraw(&raw);
        winsize size{25, 80, 0, 0};
        if (openpty(&master_, &slave_, nullptr, &raw, &size) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        reader_ = std::thread([this] {
            char buffer[65536];
            // Once the other end is closed and all is read, read fails.
            for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
                bytes_.append(buffer, static_cast<std::size_t>(n));
            }
        });
        setConsoleOutput(ConsoleOutput::Stream, slave_, ColourDepth::None);
    }
    ~TerminalRecording() { (void)finish(); }

    // Ends the stream and returns all it sent.
    std::string finish() {
        if (reader_.joinable()) {
            setConsoleOutput(ConsoleOutput::ModelOnly, -1, ColourDepth::None);
            close(slave_);
            reader_.join();
            close(master_);
        }
        return bytes_;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string bytes_;
    std::thread reader_;
};

// The text before the echo on its row, the echo in blocks, a line after it.
std::string streamed(std::size_t echoLength, int column, bool held) {
    test::ScratchDirectory scratch;
    TerminalRecording recording;
    writeText("before the pass");
    newLine();
    writeText(std::string(static_cast<std::size_t>(column - 1), 'p'));
    if (held) {
        holdEcho();
    }
    const std::string echo = test::everyByte(echoLength);
    for (std::size_t at = 0; at < echo.size(); at += 4099) {
        showGlyphs(std::string_view(echo).substr(at, 4099));
    }
    if (held) {
        releaseEcho();
    }
    return recording.finish();
}

TEST(HeldEcho, LeavesTheScreenOfTheFullEcho) {
    // Around one row, around the 24 rows a screen keeps, and far beyond.
    const std::size_t lengths[] = {0,    1,    79,   80,   81,   1839,  1840,
                                   1841, 1919, 1920, 1921, 2000, 100003};
    const int columns[] = {1, 2, 17, 80};
    for (const std::size_t length : lengths) {
        for (const int column : columns) {
            const std::string full = streamed(length, column, false);
            const std::string held = streamed(length, column, true);
            EXPECT_EQ(test::terminalScreen(held), test::terminalScreen(full))
                << length << " glyphs from column " << column;
            if (length > 1920) {
                EXPECT_LT(held.size(), 8000U) << length << " glyphs from column " << column;
            }
        }
    }
}

}  // namespace
}  // namespace quolt
