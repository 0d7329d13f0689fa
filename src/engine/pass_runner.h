// What the single and the double pass share: the heading and job set-up,
// and the transfer of the source to the destination in blocks.
#pragma once

#include <cstdint>

#include "job_messages.h"
#include "passes.h"
#include "read_ahead.h"
#include "text.h"

namespace quolt {

// Bytes read, transformed, written and echoed at a time.
constexpr int64_t PASS_BLOCK_BYTES = int64_t{1} << 19;

// Transforms length bytes of the open file 1 into file 2, block by block,
// under the schedule of password1 and, when given, of password2, with the
// progress line; the glyphs are echoed when echo is true. Returns the reason
// when a read or a write fails or the source ends early, else nullptr. When
// resultStart is given, it receives the first bytes of the result (at most
// the first block's). The block buffers come from spares and go back to it:
// a run keeps one for all its passes.
const char* transformBlocks(Direction direction, const Text& password1, const Text* password2,
                            int64_t length, bool echo, SpareBlocks& spares,
                            std::string* resultStart = nullptr);

// The menu entry's heading (cleared screen, colour 10) and the job set-up.
// False when the job was abandoned.
bool beginJob(const char* heading, Entry entry);

// Clears the screen (interactive run), opens both files, derives the
// schedules of password1 (and password2 for two passwords), transforms the
// whole source into the destination with its echo, closes both files and,
// in an interactive run, waits for a key.
//
// The result is written to the temporary file (an overwrite) or to a new
// file beside a named destination, which it replaces at the end. A pass
// that fails stops at once: the incomplete output is removed, the source and
// an existing destination are left as they were, nothing is left to
// replace, and the reason is shown on the pass's screen (interactive) or on
// standard error with exit status 1 (command line).
void transferFile(Direction direction, bool twoPasswords);

}  // namespace quolt
