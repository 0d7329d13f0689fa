// The old command line: cuts the command tail into switch, names and password
// token, and starts one command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

namespace quolt {

void parseCommandLine(const Text& tail);

// What a command tail asks for once it is cut.
enum class TailRequest {
    HelpAsked,         // begins with "/H": the help page, a normal end
    TooShort,          // 2 characters or fewer: the help page, as unusable
    Scramble,          // "/S"
    Unscramble,        // "/U"
    DoubleScramble,    // "/DS"
    DoubleUnscramble,  // "/DU"
    Unusable,          // unknown switch or malformed double password: the
                       // help page, but only once the source is found
};

// A command tail cut into its parts, before anything is looked up on disk.
struct CutTail {
    TailRequest request = TailRequest::TooShort;  // what the tail asks for
    Text functionToken;                           // the switch, upper-cased
    Text sourceName;                              // upper-cased, trimmed
    Text destName;            // upper-cased, trimmed; tempFileName() to overwrite
    Text password1;           // the first (or only) password, case kept
    Text password2;           // the second password of the double forms
    int16_t tempPending = 0;  // 1 when the source is overwritten through TEMP_FILE_NAME
};

// Cuts a command tail (leading blanks already removed, case kept) without
// touching the disk or the screen. For HelpAsked and TooShort the other
// fields stay empty; for Unusable they hold what was cut.
CutTail cutCommandTail(const Text& tail);

// The words of the run's tail as typed, cut at its blanks (spaces only, as
// the tail's parts are cut), empty words left out.
std::vector<std::string> typedTailWords();

}  // namespace quolt
