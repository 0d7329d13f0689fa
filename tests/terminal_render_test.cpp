// What reaches the terminal: the full-screen frames (a pure function of the
// picture shown and the model) and the stream, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "cp437.h"
#include "frame_render.h"
#include "screen.h"
#include "support/test_support.h"

namespace quolt {
namespace {

// A picture as a previous frame leaves it: the model drawn, the pen known.
TerminalPicture pictureOf(const ScreenModel& model) {
    TerminalPicture shown;
    shown.valid = true;
    shown.cells = model.cells;
    shown.cursorRow = model.cursorRow;
    shown.cursorColumn = model.cursorColumn;
    shown.penColour = 7;
    shown.penBlink = false;
    return shown;
}

std::string frameFor(TerminalPicture& shown, int rows = 25) {
    std::string out;
    renderFrame(shown, screen, rows, out);
    return out;
}

TEST(FrameRenderTest, DrawsOnlyTheChangedCellsWithTheFewestAttributes) {
    test::ScratchDirectory scratch;
    TerminalPicture shown = pictureOf(screen);
    screen.cursorRow = 3;
    screen.cursorColumn = 5;
    setForeground(12);
    showGlyphs("xy");
    setForeground(13);
    showGlyphs("z");
    screen.cursorRow = 10;
    screen.cursorColumn = 80;
    setForeground(18);
    showGlyphs(std::string("\x01\x00", 2));
    EXPECT_EQ(frameFor(shown),
              "\x1b[?25l"
              "\x1b[3;5H\x1b[91mxy\x1b[95mz"
              "\x1b[10;80H\x1b[0;5;40;32m\xe2\x98\xba"
              "\x1b[11;1H "  // after column 80 the cursor is placed again
              "\x1b[11;2H\x1b[?25h");
    // The same model again: nothing to send.
    EXPECT_EQ(frameFor(shown), "");
    // Only the cursor moved.
    screen.cursorColumn = 7;
    EXPECT_EQ(frameFor(shown), "\x1b[?25l\x1b[11;7H\x1b[?25h");
}

TEST(FrameRenderTest, RepaintsEverythingOnBlackWhenThePictureIsUnknown) {
    test::ScratchDirectory scratch;
    setForeground(14);
    writeText("A");
    for (const int rows : {24, 25}) {
        TerminalPicture shown;  // unknown
        const std::string frame = frameFor(shown, rows);
        SCOPED_TRACE(rows);
        EXPECT_EQ(frame.rfind("\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[0;40;93mA\x1b[37m" +
                                  std::string(79, ' ') + "\x1b[2;1H" + std::string(80, ' '),
                              0),
                  0U);
        EXPECT_EQ(frame.find("\x1b[25;1H") != std::string::npos, rows == 25);
        EXPECT_EQ(frame.size() - frame.rfind("\x1b[1;2H\x1b[?25h"), 12U);
        EXPECT_TRUE(shown.valid);
        EXPECT_EQ(frameFor(shown, rows), "");
    }
}

TEST(FrameRenderTest, PaletteAndSizeNotice) {
    const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(ansiForeground(colour), expected[colour]) << colour;
    }
    EXPECT_EQ(renderSizeNotice(60, 20),
              "\x1b[0m\x1b[H\x1b[2JQuolt needs a terminal of at least 80x24; this one is 60x20.");
}

// The stream written to a memory file (no terminal) or to a pseudo-terminal
// that passes the bytes through unchanged.
class StreamCapture {
  public:
    explicit StreamCapture(bool terminal) {
        if (terminal) {
            termios raw{};
            cfmakeraw(&raw);
            winsize size{25, 80, 0, 0};
            if (openpty(&master_, &fd_, nullptr, &raw, &size) != 0) {
                ADD_FAILURE() << "openpty failed";
            }
        } else {
            fd_ = memfd_create("stream", 0);
        }
    }
    ~StreamCapture() {
        setConsoleOutput(ConsoleOutput::ModelOnly, -1, false);
        close(fd_);
        if (master_ >= 0) {
            close(master_);
        }
    }
    int fd() const { return fd_; }
    int master() const { return master_; }
    // What has been written so far (terminal only).
    std::string take() {
        std::string bytes;
        char buffer[65536];
        fcntl(master_, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    // Everything written, once the output is finished.
    std::string finish() {
        setConsoleOutput(ConsoleOutput::ModelOnly, -1, false);
        if (master_ >= 0) {
            return take();
        }
        std::string bytes;
        char buffer[65536];
        {
            lseek(fd_, 0, SEEK_SET);
            for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return bytes;
    }

  private:
    int fd_ = -1;
    int master_ = -1;
};

constexpr std::string_view REPAINT = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";

TEST(FullScreenOutputTest, FramesFollowTheModelAndLeaveTheCursorBelow) {
    test::ScratchDirectory scratch;
    StreamCapture capture(true);
    setConsoleOutput(ConsoleOutput::FullScreen, capture.fd(), false);
    presentScreen();
    EXPECT_EQ(capture.take(), "");  // nothing changed yet
    writeText("hello");
    presentScreen();
    const std::string first = capture.take();
    EXPECT_EQ(first.rfind(REPAINT, 0), 0U);
    EXPECT_NE(first.find("\x1b[0;40;37mhello"), std::string::npos);
    writeText("!");
    presentScreen();
    EXPECT_EQ(capture.take(), "\x1b[?25l\x1b[1;6H!\x1b[1;7H\x1b[?25h");
    // Another program wrote on the terminal: its output stays until the
    // model changes, then the whole picture comes back.
    releaseConsoleForCommand();
    EXPECT_EQ(capture.take(), "\x1b[0m");
    invalidateTerminal();
    presentScreen();
    EXPECT_EQ(capture.take(), "");
    writeText("?");
    presentScreen();
    const std::string repaint = capture.take();
    EXPECT_EQ(repaint.rfind(REPAINT, 0), 0U);
    EXPECT_NE(repaint.find("hello!?"), std::string::npos);
    EXPECT_EQ(capture.finish(), "\x1b[0m\r\n\x1b[?25h");
}

TEST(FullScreenOutputTest, ASmallTerminalGetsANoticeInstead) {
    test::ScratchDirectory scratch;
    StreamCapture capture(true);
    winsize small{20, 60, 0, 0};
    ioctl(capture.master(), TIOCSWINSZ, &small);
    setConsoleOutput(ConsoleOutput::FullScreen, capture.fd(), false);
    writeText("hello");
    presentScreen();
    writeText("more");
    presentScreen();
    EXPECT_EQ(capture.finish(), renderSizeNotice(60, 20) + "\x1b[0m\r\n\x1b[?25h");
}

TEST(StreamOutputTest, LineEndsWhereTheModelBreaksRows) {
    test::ScratchDirectory scratch;
    StreamCapture capture(false);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), false);
    writeText("abc");
    writeText(std::string(78, 'd'));  // does not fit: the fit rule's line end
    newLine();
    showGlyphs(std::string(100, 'e'));  // wraps after column 80
    newLine();
    screen.cursorRow = 24;
    screen.cursorColumn = 1;
    showGlyphs(std::string(80, 'f'));  // fills row 24
    newLine();                         // served by the same scroll: no second line end
    writeText("g");
    clearScreen();  // a line with text is ended
    clearScreen();  // an empty one is not
    writeText("h");
    EXPECT_EQ(capture.finish(), "abc\n" + std::string(78, 'd') + "\n" + std::string(80, 'e') +
                                    "\n" + std::string(20, 'e') + "\n" + std::string(80, 'f') +
                                    "\ng\nh");
}

TEST(StreamOutputTest, GlyphsInUtf8AndColourOnlyWhenItChanges) {
    test::ScratchDirectory scratch;
    StreamCapture capture(false);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), true);
    writeText(std::string("\x00\x01\r\x7f\xb0\xff", 6));
    setForeground(12);
    setForeground(14);  // no text in colour 12: nothing sent for it
    writeText("y");
    setForeground(14);
    writeText("y");
    setForeground(28);
    writeText("b");
    setForeground(7);
    writeText("n");
    EXPECT_EQ(capture.finish(),
              " \xe2\x98\xba\xe2\x99\xaa\xe2\x8c\x82\xe2\x96\x91\xc2\xa0"
              "\x1b[93myy\x1b[5;91mb\x1b[25;39mn\x1b[0m");
}

TEST(StreamOutputTest, PlainStreamSendsNoEscapesAtAll) {
    test::ScratchDirectory scratch;
    StreamCapture capture(false);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), false);
    setForeground(12);
    writeText("red");
    eraseBack();
    EXPECT_EQ(capture.finish(), "red");
}

TEST(StreamOutputTest, ATerminalIsClearedAndErasedAndLeftOnAFreshLine) {
    test::ScratchDirectory scratch;
    StreamCapture capture(true);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), false);
    writeText("ab");
    clearScreen();
    writeText("cd");
    eraseBack();
    showGlyphs(std::string(79, 'x'));
    eraseBack();  // from column 1: up to column 80 of the row above
    presentScreen();
    EXPECT_EQ(capture.finish(),
              "ab\x1b[H\x1b[2J"
              "cd\b \b" +
                  std::string(79, 'x') + "\n\x1b[A\x1b[80G \x1b[80G\n");
}

TEST(StreamOutputTest, LargeWritesArriveWhole) {
    test::ScratchDirectory scratch;
    StreamCapture capture(false);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), false);
    const std::string bytes = test::everyByte(1 << 20);
    for (std::size_t at = 0; at < bytes.size(); at += 65536) {
        showGlyphs(std::string_view(bytes).substr(at, 65536));
    }
    std::string expected;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        expected += cp437GlyphUtf8(static_cast<unsigned char>(bytes[i]));
        if (i % 80 == 79) {
            expected += '\n';
        }
    }
    EXPECT_TRUE(capture.finish() == expected);
}

}  // namespace
}  // namespace quolt
