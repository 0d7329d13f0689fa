// The key decoders, and the keyboard reading a pipe that stands in for a
// terminal or for piped input.
#include "key_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "keyboard.h"
#include "support/test_support.h"

namespace quolt {
namespace {

using namespace std::string_literals;

Text scan(unsigned char code) { return Text{'\0', static_cast<char>(code)}; }
Text fKey(int n) { return scan(static_cast<unsigned char>(SCAN_F1 + n - 1)); }

struct DecodeCase {
    std::string bytes;
    bool moreMayCome;
    std::size_t consumed;
    Text key;
};

void expectDecodes(const DecodeCase& c, DecodedKey (*decode)(std::string_view, bool)) {
    const DecodedKey decoded = decode(c.bytes, c.moreMayCome);
    EXPECT_EQ(decoded.consumed, c.consumed) << "bytes: " << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.key, c.key) << "bytes: " << testing::PrintToString(c.bytes);
}

TEST(KeyDecoderTest, TerminalBytesGiveThePcKeys) {
    const DecodeCase cases[] = {
        // Character keys: ASCII as itself, UTF-8 to code page 437, a character
        // outside it as "?", a byte that is no UTF-8 as it is.
        {"a", true, 1, "a"},
        {"\xc3\xa4x", true, 2, "\x84"},  // ä
        {"\xe2\x82\xac", true, 3, "?"},  // €
        {"\xff", true, 1, "\xff"},
        // Enter and Backspace whatever the terminal sends; Ctrl-@ as the PC gives it.
        {"\r", true, 1, "\r"},
        {"\n", true, 1, "\r"},
        {"\x7f", true, 1, "\b"},
        {"\b", true, 1, "\b"},
        {"\t", true, 1, "\t"},
        {"\0"s, true, 1, scan(3)},
        {"\x03", true, 1, "\x03"},  // Ctrl-C: the keyboard makes it an interrupt
        // xterm and tmux/screen cursor keys, CSI and SS3 forms; the rest stays.
        {"\x1b[Ax", true, 3, scan(SCAN_UP)},
        {"\x1b[B", true, 3, scan(SCAN_DOWN)},
        {"\x1b[C", true, 3, scan(SCAN_RIGHT)},
        {"\x1b[D", true, 3, scan(SCAN_LEFT)},
        {"\x1b[H", true, 3, scan(SCAN_HOME)},
        {"\x1b[F", true, 3, scan(SCAN_END)},
        {"\x1bOA", true, 3, scan(SCAN_UP)},
        {"\x1bOD", true, 3, scan(SCAN_LEFT)},
        {"\x1bOH", true, 3, scan(SCAN_HOME)},
        {"\x1bOF", true, 3, scan(SCAN_END)},
        // Modifiers give the plain key.
        {"\x1b[1;5A", true, 6, scan(SCAN_UP)},
        {"\x1b[1;2P", true, 6, fKey(1)},
        {"\x1b[3;5~", true, 6, scan(SCAN_DELETE)},
        {"\x1bO5P", true, 4, fKey(1)},
        // VT220 editing keys; rxvt Home and End.
        {"\x1b[1~", true, 4, scan(SCAN_HOME)},
        {"\x1b[2~", true, 4, scan(SCAN_INSERT)},
        {"\x1b[3~", true, 4, scan(SCAN_DELETE)},
        {"\x1b[4~", true, 4, scan(SCAN_END)},
        {"\x1b[5~", true, 4, scan(SCAN_PAGE_UP)},
        {"\x1b[6~", true, 4, scan(SCAN_PAGE_DOWN)},
        {"\x1b[7~", true, 4, scan(SCAN_HOME)},
        {"\x1b[8~", true, 4, scan(SCAN_END)},
        // Function keys: SS3 F1-F4, the numbered F1-F12, the Linux console's F1-F5.
        {"\x1bOP", true, 3, fKey(1)},
        {"\x1bOS", true, 3, fKey(4)},
        {"\x1b[11~", true, 5, fKey(1)},
        {"\x1b[15~", true, 5, fKey(5)},
        {"\x1b[17~", true, 5, fKey(6)},
        {"\x1b[21~", true, 5, fKey(10)},
        {"\x1b[23~", true, 5, scan(SCAN_F11)},
        {"\x1b[24~", true, 5, scan(SCAN_F12)},
        {"\x1b[[A", true, 4, fKey(1)},
        {"\x1b[[E", true, 4, fKey(5)},
        // The keypad in application mode gives its characters.
        {"\x1bOM", true, 3, "\r"},
        {"\x1bOq", true, 3, "1"},
        // Unknown sequences are swallowed whole: no key, nothing left over.
        {"\x1b[99~a", true, 5, ""},
        {"\x1b[200~", true, 6, ""},    // bracketed paste marker
        {"\x1b[?1;2c", true, 7, ""},   // a device attributes reply
        {"\x1b[24;80R", true, 8, ""},  // a cursor position report, not F3
        {"\x1b[Z", true, 3, ""},
        {"\x1bOz", true, 3, ""},
        {"\x1b[[Z", true, 4, ""},
        {"\x1b[1\r", true, 3, ""},  // broken off by a byte no sequence holds
        {"\x1b[" + std::string(40, '1'), true, 32, ""},
        // Escape before a byte that starts no sequence is the Escape key.
        {"\x1bx", true, 1, "\x1b"},
        {"\x1b\x1b[A", true, 1, "\x1b"},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c, decodeTerminalKey);
    }
}

TEST(KeyDecoderTest, IncompleteStartsWaitOrAreSettledByTheTimeout) {
    const DecodeCase cases[] = {
        // More may come (within the timeout): wait for it.
        {"", true, 0, ""},
        {"\x1b", true, 0, ""},
        {"\x1b[", true, 0, ""},
        {"\x1b[1;5", true, 0, ""},
        {"\x1bO", true, 0, ""},
        {"\x1b[[", true, 0, ""},
        {"\xc3", true, 0, ""},
        {"\xe2\x82", true, 0, ""},
        // Nothing more comes (the timeout ran out): a lone Escape, or Escape
        // with a bare introducer, is the Escape key; a cut-off sequence is
        // swallowed; a cut-off character keeps its first byte.
        {"\x1b", false, 1, "\x1b"},
        {"\x1b[", false, 1, "\x1b"},
        {"\x1bO", false, 1, "\x1b"},
        {"\x1b[1;5", false, 5, ""},
        {"\x1b[[", false, 3, ""},
        {"\xc3", false, 1, "\xc3"},
        // A byte that cannot continue the character settles it at once.
        {"\xc3"
         "a",
         true, 1, "\xc3"},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c, decodeTerminalKey);
    }
}

TEST(KeyDecoderTest, StreamBytesAreCharactersWithoutSequences) {
    const DecodeCase cases[] = {
        {"\n", true, 1, "\r"},
        {"\r", true, 1, "\r"},
        {"\x1b[A", true, 1, "\x1b"},
        {"\x7f", true, 1, "\x7f"},
        {"\b", true, 1, "\b"},
        {"\xc3\xa4", true, 2, "\x84"},
        {"\xc3", true, 0, ""},
        {"\xc3", false, 1, "\xc3"},
        {"\xe2\x98\xba", true, 3, "\x01"},  // ☺ is code page 437's byte 1
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c, decodeStreamKey);
    }
}

// A pipe the keyboard reads; the test writes to it.
struct KeyPipe {
    int read = -1, write = -1;
    KeyPipe() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read = ends[0], write = ends[1];
    }
    ~KeyPipe() {
        closeWriter();
        close(read);
        scriptKeys("");
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(write, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeWriter() {
        if (write >= 0) {
            close(write);
            write = -1;
        }
    }
};

TEST(KeyboardTest, TerminalEscapeIsToldFromASequenceByTheTimeout) {
    test::ScratchDirectory scratch;
    {
        // Within the timeout the rest of the sequence belongs to it; pollKey
        // does not wait for it meanwhile.
        KeyPipe keys;
        readKeysFrom(keys.read, true, 10000);
        keys.send("\x1b");
        EXPECT_EQ(pollKey(), "");
        keys.send("[A");
        EXPECT_EQ(waitKey(), scan(SCAN_UP));
    }
    {
        // After the timeout the Escape stands alone and what follows is typed.
        KeyPipe keys;
        readKeysFrom(keys.read, true, 20);
        keys.send("\x1b");
        EXPECT_EQ(waitKey(), "\x1b");
        keys.send("[A");
        EXPECT_EQ(waitKey(), "[");
        EXPECT_EQ(waitKey(), "A");
    }
    {
        // pollKey settles a lone Escape once the timeout has passed.
        KeyPipe keys;
        readKeysFrom(keys.read, true, 20);
        keys.send("\x1b");
        EXPECT_EQ(pollKey(), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(pollKey(), "\x1b");
    }
    {
        // With the program's own timeout a lone Escape arrives, and soon.
        KeyPipe keys;
        readKeysFrom(keys.read, true, ESCAPE_TIMEOUT_MILLISECONDS);
        keys.send("\x1b");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(waitKey(), "\x1b");
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(ESCAPE_TIMEOUT_MILLISECONDS - 5));
    }
}

TEST(KeyboardTest, PipedInputGivesKeysByteByByteAndThenEnds) {
    test::ScratchDirectory scratch;
    KeyPipe keys;
    readKeysFrom(keys.read, false, ESCAPE_TIMEOUT_MILLISECONDS);
    EXPECT_EQ(pollKey(), "");  // nothing written yet: no wait
    EXPECT_FALSE(keyboardInputEnded());
    keys.send("\xc3");
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        keys.send("\xa4\n\x1b");
        keys.closeWriter();
    });
    EXPECT_EQ(waitKey(), "\x84");  // ä, its second byte written later
    late.join();
    EXPECT_EQ(waitKey(), "\r");
    EXPECT_FALSE(keyboardInputEnded());
    EXPECT_EQ(waitKey(), "\x1b");
    EXPECT_TRUE(keyboardInputEnded());
    EXPECT_EQ(waitKey(), "\r");
    EXPECT_EQ(pollKey(), "");
}

TEST(KeyboardTest, ScriptedKeysAreTheWholeInput) {
    test::ScratchDirectory scratch;
    scriptKeys("");
    EXPECT_TRUE(keyboardInputEnded());
    EXPECT_EQ(pollKey(), "");
    EXPECT_EQ(waitKey(), "\r");

    scriptKeys("a\r");
    EXPECT_FALSE(keyboardInputEnded());
    EXPECT_EQ(pollKey(), "a");
    EXPECT_EQ(waitKey(), "\r");
    EXPECT_TRUE(keyboardInputEnded());
}

sig_atomic_t interruptsSeen = 0;

TEST(KeyboardTest, CtrlCFromATerminalInterrupts) {
    test::ScratchDirectory scratch;
    interruptsSeen = 0;
    struct sigaction count {
    }, previous{};
    count.sa_handler = [](int) { interruptsSeen = interruptsSeen + 1; };
    sigaction(SIGINT, &count, &previous);
    KeyPipe keys;
    readKeysFrom(keys.read, true, ESCAPE_TIMEOUT_MILLISECONDS);
    keys.send("\x03z");
    EXPECT_EQ(waitKey(), "z");
    sigaction(SIGINT, &previous, nullptr);
    EXPECT_EQ(interruptsSeen, 1);
}

}  // namespace
}  // namespace quolt
