// What the stream output knows of where its text goes: part of the live
// console (console.h), written by stream_output.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "colour_depth.h"
#include "held_echo.h"
#include "terminal_capabilities.h"

namespace quolt {

// The shown form of one code page 437 byte (system_text.h), padded to four bytes so that it
// can be copied whole.
struct PackedGlyph {
    std::array<char, 4> bytes;
    std::size_t length;
};

// Where the stream's text goes: its own descriptor, or for a while the
// terminal prompts are shown on. Swapped whole with the one kept aside.
struct StreamTarget {
    int fd = -1;                            // where the text goes
    bool terminal = false;                  // fd is a terminal
    bool cursorControl = false;             // fd is a terminal that clearing and erasing act on
    bool colour = false;                    // colour escapes are sent
    ColourDepth depth = ColourDepth::None;  // the colours of the terminal they go to
    TerminalStrings strings;                // what that terminal is sent
    std::string backOverRow;                // to column 80 of the row above ("" none)
    bool discard = false;                   // fd is /dev/null: nothing is converted or written
    bool broken = false;       // a write was refused (reader gone): the rest is dropped
    bool lineHasText = false;  // glyphs stand on the current line
};

struct StreamState {
    bool active = false;          // streaming was started and not finished
    StreamTarget target;          // where the text goes now
    bool attributesSent = false;  // some colour went out, so the end resets attributes
    uint8_t sentColour = 7;       // colour of the text the terminal writes now (7: its default)
    bool sentBlink = false;       // blink attribute the terminal writes with now
    // Bytes not yet written: BUFFER_BYTES of them, left unset until used, so
    // that a run that writes little touches little of it.
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;                   // bytes of buffer in use
    std::array<PackedGlyph, 256> glyphs{};  // the shown form of every byte
    HeldEcho held;                          // a pass's echo held back (terminal only)
};

// The stream with the terminal prompts are shown on, which outlives it.
struct StreamOutputState {
    StreamState stream;
    StreamTarget promptDevice;    // the terminal for prompts (fd -1: none)
    bool onPromptDevice = false;  // the stream writes to promptDevice's terminal now
};

}  // namespace quolt
