// What the single and the double pass share: the heading and job set-up,
// and the transfer of the source to the destination in blocks.
#pragma once

#include <cstdint>

#include "passes.h"
#include "text.h"

namespace quolt {

// Bytes read, transformed, written and echoed at a time.
constexpr int64_t PASS_BLOCK_BYTES = int64_t{1} << 21;

// The one-line reasons a pass stops or leaves its result aside.
constexpr const char* CANNOT_OPEN_SOURCE = "Cannot open the source file";
constexpr const char* CANNOT_CREATE_DESTINATION = "Cannot create the destination file";
constexpr const char* SOURCE_IS_TEMP_FILE = "The source cannot be overwritten through itself";
constexpr const char* READ_FAILED = "Read failed: the source could not be read to its end";
constexpr const char* WRITE_FAILED = "Write failed: the disk may be full";
constexpr const char* SOURCE_READ_ONLY = "The source is read-only: the result stays in QUOLT.FM0";

// Transforms length bytes of the open file 1 into file 2, block by block,
// under the schedule of password1 and, when given, of password2, with the
// progress line; the glyphs are echoed when echo is true. Returns the reason
// when a read or a write fails or the source ends early, else nullptr.
const char* transformBlocks(Direction direction, const Text& password1, const Text* password2,
                            int64_t length, bool echo);

// The menu entry's heading (cleared screen, colour 10) and the job set-up.
// False when the job was abandoned.
bool beginJob(const char* heading, Entry entry);

// Clears the screen (interactive run), opens both files, derives the
// schedules of password1 (and password2 for two passwords), transforms the
// whole source into the destination with its echo, closes both files and,
// in an interactive run, waits for a key.
//
// A pass that fails stops at once: the incomplete output is removed, the
// source is left as it was, nothing is left to replace, and the reason is
// shown on the pass's screen (interactive) or on standard error with exit
// status 1 (command line).
void transferFile(Direction direction, bool twoPasswords);

}  // namespace quolt
