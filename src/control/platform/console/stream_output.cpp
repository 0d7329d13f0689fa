// The console as a stream of text in the locale's character set.
//
// What is sent, only to a terminal, in terminfo's names:
//   clear             clearScreen: cursor home, display erased
//   BS SP BS          eraseBack within a row
//   cuu1 hpa SP hpa   eraseBack from column 1: up one row, blank column 80
//                     (CR cuf where the terminal has no hpa)
//   a colour change   sent before the next glyph and only when colour is on.
//                     Where the terminal's attributes are ANSI's, one
//                     ESC[...m: 5 / 25 blink on / off, 1 / 22 bold on / off
//                     for the bright colours of a terminal of eight, then the
//                     foreground (colour 7 as 39, the terminal's default; the
//                     others as on the full screen, 30 to 37, and 90 to 97
//                     where the terminal has sixteen). Elsewhere sgr0 when an
//                     attribute goes off or the colour goes back to 7, then
//                     blink, bold and setaf (setf) as the new one needs.
//   ESC[0m (sgr0)     at the end, and before another program runs, when any
//                     colour was sent
#include "stream_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "descriptor_io.h"
#include "frame_render.h"
#include "held_echo.h"
#include "screen.h"
#include "signals.h"
#include "system_text.h"
#include "terminal.h"

namespace quolt {
namespace {

constexpr std::size_t BUFFER_BYTES = 256 * 1024;
// Room one row of glyphs and its line end need at most (with the padding).
constexpr std::size_t ROW_ROOM = SCREEN_COLUMNS * 3 + 1 + 4;

StreamState& stream() { return liveConsole().stream.stream; }
StreamTarget& promptDevice() { return liveConsole().stream.promptDevice; }
bool& onPromptDevice() { return liveConsole().stream.onPromptDevice; }

bool isNullDevice(int fd) {
    struct stat out {};
    struct stat null {};
    return fstat(fd, &out) == 0 && S_ISCHR(out.st_mode) && stat("/dev/null", &null) == 0 &&
           S_ISCHR(null.st_mode) && out.st_rdev == null.st_rdev;
}

bool sending() { return stream().active && !stream().target.discard && !stream().target.broken; }

void writeBuffer() {
    StreamState& state = stream();
    if (state.used > 0 && !state.target.broken &&
        !writeAllTo(state.target.fd, state.buffer.get(), state.used)) {
        state.target.broken = true;
    }
    state.used = 0;
}

void makeRoom(std::size_t bytes) {
    if (BUFFER_BYTES - stream().used < bytes) {
        writeBuffer();
    }
}

void append(std::string_view bytes) {
    StreamState& state = stream();
    makeRoom(bytes.size());
    if (bytes.size() > BUFFER_BYTES) {
        if (!state.target.broken && !writeAllTo(state.target.fd, bytes.data(), bytes.size())) {
            state.target.broken = true;
        }
        return;
    }
    std::memcpy(state.buffer.get() + state.used, bytes.data(), bytes.size());
    state.used += bytes.size();
}

// The change of attributes as one ANSI sequence.
std::string joinedPen(uint8_t colour, bool blink) {
    StreamState& state = stream();
    std::string sgr = "\x1b[";
    if (blink != state.sentBlink) {
        sgr += blink ? "5" : "25";
    }
    const bool bold = brightByBold(colour, state.target.depth);
    if (bold != brightByBold(state.sentColour, state.target.depth)) {
        sgr += sgr.size() > 2 ? ";" : "";
        sgr += bold ? "1" : "22";
    }
    if (colour != state.sentColour) {
        sgr += sgr.size() > 2 ? ";" : "";
        sgr += std::to_string(colour == 7 ? 39 : ansiForeground(colour, state.target.depth));
    }
    return sgr + 'm';
}

// The same with the terminal's strings, which can turn attributes on but
// only all of them off.
std::string separatePen(uint8_t colour, bool blink) {
    StreamState& state = stream();
    const TerminalStrings& strings = state.target.strings;
    const bool bold = brightByBold(colour, strings.depth);
    const bool boldBefore = brightByBold(state.sentColour, strings.depth);
    std::string bytes;
    uint8_t sentColour = state.sentColour;
    if ((state.sentBlink && !blink) || (boldBefore && !bold) || (colour == 7 && sentColour != 7)) {
        bytes = strings.resetAttributes;
        sentColour = 7;
    }
    if (blink && (bytes.size() > 0 || !state.sentBlink)) {
        bytes += strings.blink;
    }
    if (bold && (bytes.size() > 0 || !boldBefore)) {
        bytes += strings.bold;
    }
    if (colour != 7 && (colour != sentColour || !bytes.empty())) {
        bytes += colourString(strings, strings.foreground, colour);
    }
    return bytes;
}

void sendPen(uint8_t colour, bool blink) {
    StreamState& state = stream();
    if (!state.target.colour || (colour == state.sentColour && blink == state.sentBlink)) {
        return;
    }
    append(state.target.strings.joinedAttributes ? joinedPen(colour, blink)
                                                 : separatePen(colour, blink));
    state.sentColour = colour;
    state.sentBlink = blink;
    state.attributesSent = true;
}

// Converts up to one row of glyphs and, when it reaches column 80, the line
// end; the caller has made ROW_ROOM free.
void appendRow(const unsigned char* bytes, std::size_t length, bool endsRow) {
    StreamState& state = stream();
    char* out = state.buffer.get() + state.used;
    for (std::size_t i = 0; i < length; ++i) {
        const PackedGlyph& glyph = state.glyphs[bytes[i]];
        std::memcpy(out, glyph.bytes.data(), 4);
        out += glyph.length;
    }
    if (endsRow) {
        *out++ = '\n';
    }
    state.used = static_cast<std::size_t>(out - state.buffer.get());
    state.target.lineHasText = !endsRow;
}

void resetAttributes() {
    StreamState& state = stream();
    if (state.attributesSent && (state.sentColour != 7 || state.sentBlink)) {
        append(attributeReset(state.target.strings));
    }
    state.sentColour = 7;
    state.sentBlink = false;
}

void sendGlyphs(std::string_view bytes, int startColumn, uint8_t colour, bool blink);

// Sends what the held echo leaves on the screen (held_echo.h).
void releaseHeld() {
    StreamState& state = stream();
    if (!state.held.holding) {
        return;
    }
    const EchoRelease release = releaseHeldEcho(state.held);
    if (release.lineEndFirst) {
        append("\n");
        state.target.lineHasText = false;
    }
    sendGlyphs(release.glyphs, release.column, release.colour, release.blink);
}

void sendGlyphs(std::string_view bytes, int startColumn, uint8_t colour, bool blink) {
    sendPen(colour, blink);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t rest = bytes.size();
    std::size_t room = static_cast<std::size_t>(SCREEN_COLUMNS - startColumn + 1);
    while (rest > 0) {
        const std::size_t length = rest < room ? rest : room;
        makeRoom(ROW_ROOM);
        appendRow(data, length, length == room);
        data += length;
        rest -= length;
        room = SCREEN_COLUMNS;
    }
}

void holdGlyphs(std::string_view bytes, int startColumn, uint8_t colour, bool blink) {
    StreamState& state = stream();
    if (!holdEchoGlyphs(state.held, bytes, startColumn, colour, blink)) {
        // Another colour cannot join the held glyphs: what is held goes out.
        releaseHeld();
        startHoldingEcho(state.held);
        (void)holdEchoGlyphs(state.held, bytes, startColumn, colour, blink);
    }
}

// The way to column 80 of the row above; "" where the terminal has none.
std::string backOverRowWith(const TerminalStrings& strings) {
    std::string toLastColumn = expandTerminalString(strings.columnAddress, SCREEN_COLUMNS - 1);
    if (toLastColumn.empty() && !strings.cursorRight.empty()) {
        toLastColumn = '\r' + expandTerminalString(strings.cursorRight, SCREEN_COLUMNS - 1);
    }
    if (strings.cursorUp.empty() || toLastColumn.empty()) {
        return "";
    }
    return strings.cursorUp + toLastColumn + " " + toLastColumn;
}

}  // namespace

void holdStreamEcho() {
    StreamState& state = stream();
    if (sending() && state.target.terminal) {
        releaseHeld();
        // What stands before the echo reaches the terminal now, so that
        // the progress line drawn meanwhile finds its row complete.
        writeBuffer();
        startHoldingEcho(state.held);
    }
}

void releaseStreamEcho() {
    if (sending()) {
        releaseHeld();
    }
}

void setStreamPromptDevice(int fd) {
    if (onPromptDevice()) {
        (void)moveStreamToPromptDevice(false);
    }
    promptDevice() = StreamTarget{};
    promptDevice().fd = fd;
    // Prompts go without colour and erase with backspaces only.
    promptDevice().terminal = fd >= 0;
}

bool moveStreamToPromptDevice(bool toPrompt) {
    StreamState& state = stream();
    if (!state.active || promptDevice().fd < 0 || toPrompt == onPromptDevice()) {
        return false;
    }
    releaseHeld();
    writeBuffer();
    std::swap(state.target, promptDevice());
    onPromptDevice() = toPrompt;
    return true;
}

bool streamReachesTerminal() { return stream().target.terminal; }

void startStream(int fd, const TerminalStrings& strings) {
    StreamState& state = stream();
    state = StreamState{};
    onPromptDevice() = false;
    state.active = true;
    state.target.fd = fd;
    state.target.discard = isNullDevice(fd);
    state.target.terminal = isatty(fd) == 1;
    state.target.cursorControl = state.target.terminal && strings.addressesCursor();
    state.target.colour = strings.depth != ColourDepth::None;
    state.target.depth = strings.depth;
    state.target.strings = strings;
    state.target.backOverRow = backOverRowWith(strings);
    state.buffer = std::make_unique_for_overwrite<char[]>(BUFFER_BYTES);
    for (std::size_t b = 0; b < state.glyphs.size(); ++b) {
        const std::string_view utf8 = systemGlyph(static_cast<unsigned char>(b));
        PackedGlyph& glyph = state.glyphs[b];
        std::memcpy(glyph.bytes.data(), utf8.data(), utf8.size());
        glyph.length = utf8.size();
    }
    std::string restore;
    if (state.target.terminal && state.target.colour) {
        restore = '\x18';
        restore += attributeReset(strings);
    }
    setTerminalRestoreBytes(fd, restore);
}

void streamGlyphs(std::string_view bytes, int startColumn, uint8_t colour, bool blink) {
    if (!sending() || bytes.empty()) {
        return;
    }
    if (stream().held.holding) {
        holdGlyphs(bytes, startColumn, colour, blink);
    } else {
        sendGlyphs(bytes, startColumn, colour, blink);
    }
}

void streamLineEnd() {
    if (sending()) {
        releaseHeld();
        append("\n");
        stream().target.lineHasText = false;
    }
}

void streamClear() {
    StreamState& state = stream();
    if (!sending()) {
        return;
    }
    releaseHeld();
    if (state.target.cursorControl && !state.target.strings.clearScreen.empty()) {
        append(state.target.strings.clearScreen);
    } else if (state.target.lineHasText) {
        append("\n");
    }
    state.target.lineHasText = false;
}

void streamEraseBack(int columnBefore) {
    StreamState& state = stream();
    const bool acrossRows = state.target.cursorControl && !state.target.backOverRow.empty();
    if (sending() && state.target.terminal && (columnBefore > 1 || acrossRows)) {
        releaseHeld();
        append(columnBefore > 1 ? std::string_view("\b \b")
                                : std::string_view(state.target.backOverRow));
        state.target.lineHasText = columnBefore != 2;  // the cursor stands past column 1
    }
}

void flushStream() {
    if (sending()) {
        releaseHeld();
        writeBuffer();
    }
}

void releaseStreamForCommand() {
    if (sending()) {
        releaseHeld();
        resetAttributes();
        writeBuffer();
    }
}

void finishStream() {
    StreamState& state = stream();
    (void)moveStreamToPromptDevice(false);
    if (sending()) {
        releaseHeld();
        if (state.attributesSent) {
            append(attributeReset(state.target.strings));
        }
        if (state.target.terminal && state.target.lineHasText) {
            append("\n");
        }
        writeBuffer();
    }
    state.active = false;
    setTerminalRestoreBytes(state.target.fd, "");
}

}  // namespace quolt
