// The common start of the four scrambling operations, and the step that puts
// the temporary file in the source's place.
#pragma once

#include <string_view>

#include "name_resolution.h"
#include "text.h"

namespace quolt {

// The temporary file of an overwrite, always in the current directory.
constexpr const char* TEMP_FILE_NAME = "quolt.fm0";

// The default of the fallback password (the setting QUOLT_FALLBACK_PASSWORD
// replaces it when set and not empty).
constexpr const char* FALLBACK_PASSWORD =
    "ZARVEKTILMOQUANDERBOX[]![][]!P)(;P(/;mwqz/;rt*(!418(*!#*~930817";

// The environment variable that replaces FALLBACK_PASSWORD.
constexpr const char* FALLBACK_PASSWORD_VARIABLE = "QUOLT_FALLBACK_PASSWORD";

// The password that stands in for an empty one in this run.
Text fallbackPassword();

// TEMP_FILE_NAME as destName holds it (upper-cased, like every file name).
Text tempFileName();

// The names of the job where they meet the file system: as the user typed
// them (sourceTyped, destTyped) when those are the spellings of the stored
// names, else the stored names. Each is looked up on disk the first time it
// is used in a job; the path found then serves every later step of the job.
Spelling sourceSpelling();
Spelling destSpelling();

// Asks for a password (hidden) and stores it; an empty answer takes the
// fallback, a longer one than 255 characters its first 255 (a command line
// says so). False, after saying why, when there is none to take: the input
// ended before a line was given, or the password holds a character code
// page 437 cannot show. Nothing is stored then.
bool askPassword(Text& password, std::string_view prompt);

// Fills sourceName, destName and password1. Returns false when the job was
// abandoned (the source does not exist, interactive run; no usable password
// was given): the operation then returns to the main cycle at once.
//
// A destination that is the source under another name (another path, a hard
// link, a symbolic link) is treated as the source's name typed again: the
// source is overwritten through the temporary file.
bool setUpJob();

// Puts the temporary file in the source's place; tempPending becomes 0. The
// source is replaced only by a complete result and never deleted first; when
// that cannot be done the user is told (in a command-line run on standard
// error, with status 1; in the menu with a key wait) and the result stays
// in the temporary file.
void replaceSourceWithTemp();

}  // namespace quolt
