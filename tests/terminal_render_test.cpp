// What reaches the terminal: the full-screen frames (a pure function of the
// picture shown and the model) and the stream, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "cp437.h"
#include "frame_render.h"
#include "screen.h"
#include "support/console_support.h"
#include "support/scoped_settings.h"
#include "support/test_support.h"
#include "terminal.h"

namespace quolt {
namespace {

// A picture as a previous frame leaves it: the model drawn, the pen known.
TerminalPicture pictureOf(const ScreenModel& model) {
    // A valid picture makes the next frame send differences instead of a repaint. Since the pen is
    // known to be 7 without blink, a first colour change can go out as a bare 91, with no reset
    // before it.
    TerminalPicture shown;
    shown.valid = true;
    shown.cells = model.cells;
    shown.cursorRow = model.cursorRow;
    shown.cursorColumn = model.cursorColumn;
    shown.penColour = 7;
    shown.penBlink = false;
    return shown;
}

std::string frameFor(TerminalPicture& shown, const ScreenModel& model, int rows = 25) {
    std::string out;
    renderFrame(shown, model, rows, out);
    return out;
}

// The parameters of every SGR sequence (ESC [ ... m) in a frame, and the
// frame with those sequences taken out.
struct Attributes {
    std::set<int> parameters;
    std::string withoutThem;
};

// Splits each SGR sequence at its semicolons, so ESC[0;5;40;32m adds 0, 5, 40 and 32. Cursor moves
// and clears stay in withoutThem, which lets two colour depths be compared for text and position
// together.
Attributes attributesIn(const std::string& frame) {
    Attributes found;
    std::size_t at = 0;
    while (at < frame.size()) {
        if (frame.compare(at, 2, "\x1b[") != 0) {
            found.withoutThem += frame[at++];
            continue;
        }
        // The first byte that is not a digit, semicolon or question mark ends the sequence. If the
        // frame stops before one, the search gives npos and the clamp keeps the index inside the
        // string.
        const std::size_t final =
            std::min(frame.find_first_not_of("0123456789;?", at + 2), frame.size() - 1);
        const std::string parameters = frame.substr(at + 2, final - at - 2);
        if (frame[final] != 'm' || parameters.starts_with('?')) {
            found.withoutThem += frame.substr(at, final + 1 - at);
        } else {
            std::size_t from = 0;
            // The test is <= so that an empty parameter list still gets one pass and counts as 0,
            // as terminals read ESC[m. For "0;5" from goes 0, 2, 4 and stops beyond the size of 3.
            while (from <= parameters.size()) {
                const std::size_t semicolon =
                    std::min(parameters.find(';', from), parameters.size());
                const std::string number = parameters.substr(from, semicolon - from);
                found.parameters.insert(number.empty() ? 0 : std::stoi(number));
                from = semicolon + 1;
            }
        }
        at = final + 1;
    }
    return found;
}

// Every foreground, plain and blinking, on two rows.
std::string everyColourFrame(ColourDepth depth) {
    ScreenModel screen;
    for (int colour = 0; colour < 32; ++colour) {
        setForeground(screen, colour);
        showGlyphs(screen, "#");
    }
    TerminalPicture shown;
    std::string out;
    renderFrame(shown, screen, 25, out, ansiTerminalStrings(depth));
    return out;
}

// Terminfo files sit in a subdirectory named by their first letter: xterm-256color is sought as
// x/xterm-256color. The name must not be empty, because term[0] supplies that letter.
bool hasTerminfoEntry(const std::string& term) {
    for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        if (std::filesystem::exists(std::string(directory) + "/" + term[0] + "/" + term)) {
            return true;
        }
    }
    return false;
}

TEST(FrameRenderTest, TheEscapesSentAreTheOnesTheTerminalsEntryAllows) {
    test::ScratchDirectory scratch;
    const test::ScopedSetting terminfo("TERMINFO", std::nullopt);
    const test::ScopedSetting dirs("TERMINFO_DIRS", std::nullopt);
    const test::ScopedSetting home("HOME", scratch.path().string());
    struct Case {
        const char* term;
        std::optional<std::string> noColour;
        ColourDepth depth;
    };
    // clang-format off
    const Case cases[] = {
        {"xterm-256color", std::nullopt, ColourDepth::Sixteen},
        {"xterm-256color", "",           ColourDepth::Sixteen},  // empty: not set
        {"xterm-256color", "1",          ColourDepth::None},
        {"screen",         std::nullopt, ColourDepth::Eight},
        {"linux",          std::nullopt, ColourDepth::Eight},
        {"linux",          "yes",        ColourDepth::None},
        {"vt100",          std::nullopt, ColourDepth::None},
        {"xterm-mono",     std::nullopt, ColourDepth::None},
        {"no-such-terminal-anywhere", std::nullopt, ColourDepth::None},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " NO_COLOR=" + c.noColour.value_or("(unset)"));
        if (c.depth != ColourDepth::None && !hasTerminfoEntry(c.term)) {
            continue;  // this system's database lacks the entry
        }
        const test::ScopedSetting term("TERM", c.term);
        const test::ScopedSetting noColour("NO_COLOR", c.noColour);
        EXPECT_EQ(consoleTerminalStrings().depth, c.depth);
    }

    // What each depth sends, and that the picture is the same at all of them.
    const std::set<int> sixteen = {0,  5,  40, 30, 31, 32, 33, 34, 35, 36,
                                   37, 90, 91, 92, 93, 94, 95, 96, 97};
    const std::set<int> eight = {0, 1, 5, 40, 30, 31, 32, 33, 34, 35, 36, 37};
    const std::set<int> none = {0, 5};
    const Attributes full = attributesIn(everyColourFrame(ColourDepth::Sixteen));
    EXPECT_EQ(full.parameters, sixteen);
    const Attributes eightColours = attributesIn(everyColourFrame(ColourDepth::Eight));
    EXPECT_EQ(eightColours.parameters, eight);
    EXPECT_EQ(eightColours.withoutThem, full.withoutThem);
    const Attributes plain = attributesIn(everyColourFrame(ColourDepth::None));
    EXPECT_EQ(plain.parameters, none);
    EXPECT_EQ(plain.withoutThem, full.withoutThem);
}

TEST(FrameRenderTest, DrawsOnlyTheChangedCellsWithTheFewestAttributes) {
    ScreenModel screen;
    TerminalPicture shown = pictureOf(screen);
    screen.cursorRow = 3;
    screen.cursorColumn = 5;
    setForeground(screen, 12);
    showGlyphs(screen, "xy");
    setForeground(screen, 13);
    showGlyphs(screen, "z");
    screen.cursorRow = 10;
    screen.cursorColumn = 80;
    setForeground(screen, 18);
    showGlyphs(screen, std::string("\x01\x00", 2));
    EXPECT_EQ(frameFor(shown, screen),
              "\x1b[?25l"
              "\x1b[3;5H\x1b[91mxy\x1b[95mz"
              "\x1b[10;80H\x1b[0;5;40;32m\xe2\x98\xba"
              "\x1b[11;1H "  // after column 80 the cursor is placed again
              "\x1b[11;2H\x1b[?25h");
    // The same model again: nothing to send.
    EXPECT_EQ(frameFor(shown, screen), "");
    // Only the cursor moved.
    screen.cursorColumn = 7;
    EXPECT_EQ(frameFor(shown, screen), "\x1b[?25l\x1b[11;7H\x1b[?25h");
}

TEST(FrameRenderTest, RepaintsEverythingOnBlackWhenThePictureIsUnknown) {
    ScreenModel screen;
    setForeground(screen, 14);
    writeText(screen, "A");
    for (const int rows : {24, 25}) {
        TerminalPicture shown;  // unknown
        const std::string frame = frameFor(shown, screen, rows);
        SCOPED_TRACE(rows);
        EXPECT_EQ(frame.rfind("\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[0;40;93mA\x1b[37m" +
                                  std::string(79, ' ') + "\x1b[2;1H" + std::string(80, ' '),
                              0),
                  0U);
        EXPECT_EQ(frame.find("\x1b[25;1H") != std::string::npos, rows == 25);
        EXPECT_EQ(frame.size() - frame.rfind("\x1b[1;2H\x1b[?25h"), 12U);
        EXPECT_TRUE(shown.valid);
        EXPECT_EQ(frameFor(shown, screen, rows), "");
    }
}

TEST(FrameRenderTest, PaletteAndSizeNotice) {
    // The palette has blue in bit 0 and red in bit 2, ANSI the reverse, so 1 maps to 34 and 4 to
    // 31. From 8 on, 60 is added to the code of the colour 8 lower: 12 gives 91.
    const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(ansiForeground(colour), expected[colour]) << colour;
    }
    EXPECT_EQ(renderSizeNotice(60, 20),
              "\x1b[0m\x1b[H\x1b[2JQuolt needs a terminal of at least 80x24; this one is 60x20.");
}

// A terminal whose strings are all its own, none of them ANSI's, with its
// colours in the PC's order (setf).
TerminalStrings ownStrings(ColourDepth depth) {
    TerminalStrings strings;
    strings.cursorAddress = "\x1b=%p1%' '%+%c%p2%' '%+%c";
    strings.clearScreen = "\x1b*";
    strings.hideCursor = "\x1b.0";
    strings.showCursor = "\x1b.1";
    strings.cursorUp =
        "\x1b"
        "A";
    strings.cursorRight = "\x1b>%p1%d";
    strings.clearToLineEnd = "\x1bT";
    strings.resetAttributes = "\x1bG0";
    strings.bold = "\x1bG4";
    strings.blink = "\x1bG2";
    strings.foreground = "\x1b{%p1%d";
    strings.background = "\x1b}%p1%d";
    strings.pcColourOrder = true;
    strings.depth = depth;
    return strings;
}

// ESC = row column, each plus a blank, from 0.
std::string ownCursorAt(int row, int column) {
    return std::string("\x1b=") + static_cast<char>(31 + row) + static_cast<char>(31 + column);
}

TEST(FrameRenderTest, ATerminalOfItsOwnStringsGetsThoseOnly) {
    ScreenModel screen;
    struct Case {
        ColourDepth depth;
        std::string start;   // the frame up to the third cell
        std::string purple;  // what a change to colour 5 alone sends
    };
    // clang-format off
    const Case cases[] = {
        // Eight colours: yellow is brown (6) in bold; each change of bold or
        // blink sends every attribute again, after the reset.
        {ColourDepth::Eight,   "\x1bG0\x1bG4\x1b}0\x1b{6A" "\x1bG0\x1bG2\x1b}0\x1b{2g" "\x1bG0\x1b}0\x1b{7 ", "\x1b{5"},
        {ColourDepth::Sixteen, "\x1bG0\x1b}0\x1b{14A"      "\x1bG0\x1bG2\x1b}0\x1b{2g" "\x1bG0\x1b}0\x1b{7 ", "\x1b{5"},
        {ColourDepth::None,    "\x1bG0A"                     "\x1bG0\x1bG2g"               "\x1bG0 ",               ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.depth));
        screen = ScreenModel{};
        setForeground(screen, 14);
        writeText(screen, "A");
        setForeground(screen, 18);  // blinking green
        writeText(screen, "g");
        const TerminalStrings strings = ownStrings(c.depth);
        TerminalPicture shown;
        std::string frame;
        renderFrame(shown, screen, 25, frame, strings);
        EXPECT_EQ(frame.rfind("\x1b.0\x1bG0\x1b*" + c.start, 0), 0U) << frame.substr(0, 60);
        EXPECT_NE(frame.find(std::string(77, ' ') + ownCursorAt(2, 1)), std::string::npos);
        EXPECT_EQ(frame.find("\x1b["), std::string::npos);
        EXPECT_EQ(frame.substr(frame.size() - 7), ownCursorAt(1, 3) + "\x1b.1");
        setForeground(screen, 5);
        showGlyphs(screen, "z");
        std::string change;
        renderFrame(shown, screen, 25, change, strings);
        EXPECT_EQ(change,
                  "\x1b.0" + ownCursorAt(1, 3) + c.purple + "z" + ownCursorAt(1, 4) + "\x1b.1");
    }
    EXPECT_EQ(renderSizeNotice(60, 20, ownStrings(ColourDepth::Eight)),
              "\x1bG0\x1b*Quolt needs a terminal of at least 80x24; this one is 60x20.");
}

// The stream written to a memory file (no terminal) or to a pseudo-terminal
// that passes the bytes through unchanged.
class StreamCapture {
  public:
    explicit StreamCapture(bool terminal) {
        if (terminal) {
            // Raw mode turns output processing off, so a written \n does not arrive as \r\n.
            termios raw{};
            cfmakeraw(&raw);
            winsize size{25, 80, 0, 0};
            // The console writes to the slave side, fd_, and the test reads the master. For a
            // memory file master_ stays -1, which is how finish and the destructor tell the two
            // kinds apart.
            if (openpty(&master_, &fd_, nullptr, &raw, &size) != 0) {
                ADD_FAILURE() << "openpty failed";
            }
        } else {
            fd_ = memfd_create("stream", 0);
        }
    }
    ~StreamCapture() {
        // The console must let go of the descriptor before it is closed, or later output could
        // reach a closed or reused number.
        setConsoleOutput(ConsoleOutput::ModelOnly, -1, ColourDepth::None);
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
        // The slave is still open, so a blocking read would hang once the bytes run out; here it
        // returns -1 and ends the loop. Bytes read are consumed, so the next take starts after
        // them.
        fcntl(master_, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    // Everything written, once the output is finished.
    std::string finish() {
        // Leaving the current mode makes the console write its closing bytes, such as a final
        // ESC[0m, so this has to come before the read.
        setConsoleOutput(ConsoleOutput::ModelOnly, -1, ColourDepth::None);
        if (master_ >= 0) {
            return take();
        }
        std::string bytes;
        char buffer[65536];
        {
            // Writing left the file offset at the end, where a read would return nothing.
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
    setConsoleOutput(ConsoleOutput::FullScreen, capture.fd(), ColourDepth::Sixteen);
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
    // Ending full-screen output resets the attributes, starts a new line and shows the cursor
    // again.
    EXPECT_EQ(capture.finish(), "\x1b[0m\r\n\x1b[?25h");
}

TEST(FullScreenOutputTest, ASmallTerminalGetsANoticeInstead) {
    test::ScratchDirectory scratch;
    StreamCapture capture(true);
    winsize small{20, 60, 0, 0};
    // Setting the size on the master changes what the slave reports. It is done before the console
    // gets the descriptor, so the first frame already meets 20 rows of 60 columns.
    ioctl(capture.master(), TIOCSWINSZ, &small);
    setConsoleOutput(ConsoleOutput::FullScreen, capture.fd(), ColourDepth::Sixteen);
    writeText("hello");
    presentScreen();
    writeText("more");
    presentScreen();
    EXPECT_EQ(capture.finish(), renderSizeNotice(60, 20) + "\x1b[0m\r\n\x1b[?25h");
}

TEST(StreamOutputTest, LineEndsWhereTheModelBreaksRows) {
    test::ScratchDirectory scratch;
    StreamCapture capture(false);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), ColourDepth::None);
    writeText("abc");
    writeText(std::string(78, 'd'));  // does not fit: the fit rule's line end
    newLine();
    showGlyphs(std::string(100, 'e'));  // wraps after column 80
    newLine();
    test::liveModel().cursorRow = 24;
    test::liveModel().cursorColumn = 1;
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
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), ColourDepth::Sixteen);
    // Control codes are drawn, not obeyed: \r becomes the code page 437 note glyph. Byte 255
    // becomes a no-break space, C2 A0.
    writeText(std::string("\x00\x01\r\x7f\xb0\xff", 6));
    setForeground(12);
    setForeground(14);  // no text in colour 12: nothing sent for it
    writeText("y");
    setForeground(14);
    writeText("y");
    // 28 is 16 + 12, hence 5;91. Going back to 7 sends 25;39, blink off and default foreground,
    // where a full-screen frame uses 37.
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
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), ColourDepth::None);
    setForeground(12);
    writeText("red");
    eraseBack();
    EXPECT_EQ(capture.finish(), "red");
}

TEST(StreamOutputTest, ATerminalIsClearedAndErasedAndLeftOnAFreshLine) {
    test::ScratchDirectory scratch;
    StreamCapture capture(true);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), ColourDepth::None);
    writeText("ab");
    clearScreen();
    writeText("cd");
    // Leaves one column used, so the 79 glyphs below fill columns 2 to 80 and the stream moves to
    // the next line. The second erase must therefore climb back with ESC[A and ESC[80G instead of
    // a backspace.
    eraseBack();
    showGlyphs(std::string(79, 'x'));
    eraseBack();  // from column 1: up to column 80 of the row above
    presentScreen();
    EXPECT_EQ(capture.finish(),
              "ab\x1b[H\x1b[2J"
              "cd\b \b" +
                  std::string(79, 'x') + "\n\x1b[A\x1b[80G \x1b[80G\n");
}

TEST(StreamOutputTest, ATerminalOfItsOwnStringsGetsThoseOnly) {
    test::ScratchDirectory scratch;
    StreamCapture capture(true);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), ownStrings(ColourDepth::Eight));
    writeText("ab");
    clearScreen();
    setForeground(12);  // light red: bold red
    writeText("r");
    setForeground(20);  // blinking red: bold goes, so everything is sent again
    writeText("b");
    setForeground(7);
    writeText("n");
    eraseBack();
    showGlyphs(std::string(78, 'x'));
    eraseBack();  // from column 1: up to column 80 of the row above
    EXPECT_EQ(capture.finish(),
              "ab\x1b*"
              "\x1bG4\x1b{4r"
              "\x1bG0\x1bG2\x1b{4b"
              "\x1bG0n\b \b" +
                  std::string(78, 'x') +
                  "\n\x1b"
                  "A\r\x1b>79 \r\x1b>79\x1bG0\n");
}

TEST(StreamOutputTest, LargeWritesArriveWhole) {
    test::ScratchDirectory scratch;
    StreamCapture capture(false);
    setConsoleOutput(ConsoleOutput::Stream, capture.fd(), ColourDepth::None);
    const std::string bytes = test::everyByte(1 << 20);
    // 65,536 is 819 * 80 + 16, so pieces end inside a row and the column must carry over between
    // calls.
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
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings, each over a
    // megabyte.
    EXPECT_TRUE(capture.finish() == expected);
}

}  // namespace
}  // namespace quolt
