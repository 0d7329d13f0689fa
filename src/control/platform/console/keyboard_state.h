// Where the keyboard's keys come from and what has been read but not yet
// delivered: part of the live console (console.h).
#pragma once

#include <chrono>
#include <string>

#include "key_decoder.h"

namespace quolt {

struct KeyboardState {
    bool sourceChosen = false;         // false until standard input has been looked at
    int fd = 0;                        // descriptor read; -1 when the keys are a script
    bool terminal = false;             // fd is a terminal: raw bytes with escape sequences
    bool ended = false;                // fd reached its end (or failed): nothing more comes
    std::string pending;               // bytes read (or scripted) not yet made into keys
    std::string lastKeyBytes;          // the bytes the key delivered last was made of
    bool lastKeyGlyph = false;         // that key was a character typed as its glyph
    bool afterCarriageReturn = false;  // input that is no terminal just gave Enter for "\r"
    std::chrono::steady_clock::time_point lastArrival{};  // when the newest pending byte arrived
    int escapeTimeout = ESCAPE_TIMEOUT_MILLISECONDS;      // ms the rest of a sequence may take
};

}  // namespace quolt
