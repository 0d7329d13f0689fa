// The key decoders, and the keyboard reading a pipe that stands in for a
// terminal or for piped input.
#include "key_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "keyboard.h"
#include "support/console_support.h"
#include "support/key_sequences.h"
#include "support/scoped_settings.h"
#include "support/test_support.h"

namespace quolt {
namespace {

using namespace std::string_literals;

Text scan(unsigned char code) { return Text{'\0', static_cast<char>(code)}; }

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

TEST(KeyDecoderTest, EverySequenceOfEachTerminalGivesItsPcKey) {
    std::vector<test::KeySequence> sequences = test::knownKeySequences();
    sequences.push_back(test::UNKNOWN_SEQUENCE);
    for (const test::KeySequence& k : sequences) {
        SCOPED_TRACE(std::string(k.encoding) + " " + testing::PrintToString(k.bytes));
        // Once nothing more can come, and (a complete key) at once.
        expectDecodes({k.bytes, false, k.bytes.size(), k.key}, decodeTerminalKey);
        if (k.settledByTimeout) {
            expectDecodes({k.bytes, true, 0, ""}, decodeTerminalKey);
        } else {
            expectDecodes({k.bytes, true, k.bytes.size(), k.key}, decodeTerminalKey);
            // What follows the key stays for the next one.
            expectDecodes({k.bytes + "\xc3\xa4", true, k.bytes.size(), k.key}, decodeTerminalKey);
        }
    }
}

TEST(KeyDecoderTest, WhatNoKeySendsIsNoKeyAndTheRestStays) {
    const DecodeCase cases[] = {
        // Replies, reports and paste markers: no key, nothing left over.
        {"\x1b[200~", true, 6, ""},
        {"\x1b[201~", true, 6, ""},
        {"\x1b[?1;2c", true, 7, ""},      // device attributes
        {"\x1b[>0;95;0c", true, 10, ""},  // secondary device attributes
        {"\x1b[24;80R", true, 8, ""},     // a cursor position report, not F3
        {"\x1b[I", true, 3, ""},          // focus in
        {"\x1b[O", true, 3, ""},          // focus out
        {"\x1b[M !!", true, 6, ""},       // a mouse report and its three bytes
        {"\x1b[<0;10;5M", true, 10, ""},  // a mouse report, SGR form
        {"\x1b[?1;2$y", true, 8, ""},     // a mode report
        // A key and what follows it.
        {"\x1b[Ax", true, 3, test::scanKey(72)},
        {"\x1b\x1b[A", true, 4, test::scanKey(152)},
        {"\x03", true, 1, "\x03"},  // Ctrl-C: the keyboard makes it an interrupt
        // Escape before a byte Alt does not go with stands alone.
        {"\x1b\r", true, 1, "\x1b"},
        {"\x1b ", true, 1, "\x1b"},
        {"\x1b\xc3\xa4", true, 1, "\x1b"},
        {"\x1b\x1bx", true, 2, test::scanKey(1)},
        {"\x1b\x1b[I", true, 1, "\x1b"},
        // A sequence broken off, or longer than any key's, is one key still.
        {"\x1b[1\r", true, 3, test::scanKey(255)},
        {"\x1b[" + std::string(40, '1'), true, 32, test::scanKey(255)},
        {"\x1bOz", true, 3, test::scanKey(255)},
        {"\x1b[[Z", true, 4, test::scanKey(255)},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c, decodeTerminalKey);
    }
}

TEST(KeyDecoderTest, IncompleteStartsWaitOrAreSettledByTheTimeout) {
    const DecodeCase cases[] = {
        // More may come (within the timeout): wait for it.
        {"", true, 0, ""},
        {"\x1b[1;5", true, 0, ""},
        {"\x1b[[", true, 0, ""},
        {"\x1b[M !", true, 0, ""},
        {"\x1b\x1b[", true, 0, ""},
        {"\xc3", true, 0, ""},
        {"\xe2\x82", true, 0, ""},
        // Nothing more comes (the timeout ran out): a cut-off sequence is one
        // key, a cut-off character keeps its first byte.
        {"\x1b[1;5", false, 5, test::scanKey(255)},
        {"\x1b[[", false, 3, test::scanKey(255)},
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

TEST(KeyDecoderTest, ALocaleOfOneByteACharacterTypesEachCharacterInOneByte) {
    struct Case {
        const char* set;
        std::string bytes;
        Text key;  // code page 437, whole at once: no byte waits for more
    };
    // clang-format off
    const Case cases[] = {
        {"ISO-8859-1",     "\xe9",   "\x82"},  // é
        {"ISO-8859-1",     "\xc9",   "\x90"},  // É
        {"ISO-8859-1",     "\xa4",   "?"},     // ¤, which code page 437 lacks
        {"ISO-8859-15",    "\xa4",   "?"},     // €
        {"KOI8-R",         "\x80",   "\xc4"},  // the box line
        {"KOI8-R",         "\xc1",   "?"},     // Cyrillic a
        {"ANSI_X3.4-1968", "\xe9",   "\xe9"},  // no character: the byte itself
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const test::ScopedCharacterSet set(c.set);
        ASSERT_TRUE(set.taken());
        for (const auto decode : {decodeTerminalKey, decodeStreamKey}) {
            expectDecodes({c.bytes, true, 1, c.key}, decode);
            expectDecodes({c.bytes + "x", true, 1, c.key}, decode);
        }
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
        test::scriptKeys("");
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
        test::readKeysFrom(keys.read, true, 10000);
        keys.send("\x1b");
        EXPECT_EQ(pollKey(), "");
        keys.send("[A");
        EXPECT_EQ(waitKey(), scan(SCAN_UP));
    }
    {
        // After the timeout the Escape stands alone and what follows is typed.
        KeyPipe keys;
        test::readKeysFrom(keys.read, true, 20);
        keys.send("\x1b");
        EXPECT_EQ(waitKey(), "\x1b");
        keys.send("[A");
        EXPECT_EQ(waitKey(), "[");
        EXPECT_EQ(waitKey(), "A");
    }
    {
        // pollKey settles a lone Escape once the timeout has passed.
        KeyPipe keys;
        test::readKeysFrom(keys.read, true, 20);
        keys.send("\x1b");
        EXPECT_EQ(pollKey(), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(pollKey(), "\x1b");
    }
    {
        // With the program's own timeout a lone Escape arrives, and soon.
        KeyPipe keys;
        test::readKeysFrom(keys.read, true, ESCAPE_TIMEOUT_MILLISECONDS);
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
    test::readKeysFrom(keys.read, false, ESCAPE_TIMEOUT_MILLISECONDS);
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
    test::scriptKeys("");
    EXPECT_TRUE(keyboardInputEnded());
    EXPECT_EQ(pollKey(), "");
    EXPECT_EQ(waitKey(), "\r");

    test::scriptKeys("a\r");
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
    test::readKeysFrom(keys.read, true, ESCAPE_TIMEOUT_MILLISECONDS);
    // ♥ (typed, or as kitty sends it) stands for the same code 3 and is a
    // character: only the Ctrl-C byte interrupts.
    keys.send("\xe2\x99\xa5\x1b[9829u\x03z");
    EXPECT_EQ(waitKey(), "\x03");
    EXPECT_TRUE(lastKeyIsGlyph());
    EXPECT_EQ(waitKey(), "\x03");
    EXPECT_TRUE(lastKeyIsGlyph());
    EXPECT_EQ(waitKey(), "z");
    EXPECT_FALSE(lastKeyIsGlyph());
    sigaction(SIGINT, &previous, nullptr);
    EXPECT_EQ(interruptsSeen, 1);
}

// Which keys are glyphs: characters beyond ASCII, by their bytes or by a
// sequence's code; ASCII, its control bytes and the keys' own sequences are
// the keys of their codes.
TEST(KeyDecoderTest, ACharacterBeyondAsciiIsAGlyphWhateverItsCode) {
    struct GlyphCase {
        std::string bytes;
        Text key;
        bool glyph;
    };
    const GlyphCase cases[] = {
        {"\xe2\x99\xaa", "\r", true},     // ♪
        {"\xe2\x97\x98", "\b", true},     // ◘
        {"\xe2\x86\x90", "\x1b", true},   // ←
        {"\xc3\xa9", "\x82", true},       // é
        {"\x1b[27;1;9834~", "\r", true},  // ♪ in xterm's form
        {"\r", "\r", false},
        {"\x7f", "\b", false},
        {"\x03", "\x03", false},
        {"\x1b[13u", "\r", false},      // kitty's Enter
        {"\x1b[99;5u", "\x03", false},  // kitty's Ctrl-C
        {"a", "a", false},
    };
    for (const GlyphCase& c : cases) {
        const DecodedKey decoded = decodeTerminalKey(c.bytes, false);
        EXPECT_EQ(decoded.key, c.key) << testing::PrintToString(c.bytes);
        EXPECT_EQ(decoded.glyph, c.glyph) << testing::PrintToString(c.bytes);
        if (c.bytes[0] != '\x1b' && c.bytes[0] != '\x7f') {
            EXPECT_EQ(decodeStreamKey(c.bytes, false).glyph, c.glyph)
                << testing::PrintToString(c.bytes);
        }
    }
}

}  // namespace
}  // namespace quolt
