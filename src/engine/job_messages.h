// The one-line reasons a job stops, leaves its result aside or waits, and
// where the user of the run sees them.
#pragma once

namespace quolt {

constexpr const char* CANNOT_OPEN_SOURCE = "Cannot open the source file";
constexpr const char* CANNOT_CREATE_DESTINATION = "Cannot create the destination file";
constexpr const char* DESTINATION_NOT_REGULAR = "The destination is not a regular file";
constexpr const char* DESTINATION_NOT_WRITABLE = "The destination may not be written";
constexpr const char* SOURCE_LINK_REFUSED =
    "The source is reached through another user's symbolic link in a shared sticky directory: "
    "not followed";
constexpr const char* DESTINATION_LINK_REFUSED =
    "The destination is reached through another user's symbolic link in a shared sticky "
    "directory: not followed";
constexpr const char* DESTINATION_DANGLING_LINK =
    "The destination is a symbolic link to nothing: not written through";
constexpr const char* SOURCE_IS_TEMP_FILE = "The source cannot be overwritten through itself";
constexpr const char* READ_FAILED = "Read failed: the source could not be read to its end";
// A write refused for the system's reason (an errno value): "Write failed:
// No space left on device", "Write failed: File too large" ...
const char* writeFailure(int error);
constexpr const char* SOURCE_READ_ONLY = "The source is read-only: the result stays in QUOLT.FM0";
constexpr const char* SOURCE_NOT_WRITABLE =
    "The source may not be written: the result stays in QUOLT.FM0";
constexpr const char* SOURCE_NOT_REPLACED =
    "The source could not be replaced and is unchanged: the result stays in QUOLT.FM0";
constexpr const char* SOURCE_PARTLY_WRITTEN =
    "The source is partly overwritten: the complete result is in QUOLT.FM0";
constexpr const char* SOURCE_COPY_INTERRUPTED =
    "Interrupted while the result was copied into the source: the complete result is in "
    "QUOLT.FM0";
constexpr const char* DESTINATION_NOT_REPLACED =
    "The destination could not be replaced and is unchanged";
constexpr const char* DESTINATION_PARTLY_WRITTEN =
    "The destination is partly overwritten: the complete result is in a .quolt- file beside it "
    "or in the current directory";
constexpr const char* DESTINATION_COPY_INTERRUPTED =
    "Interrupted while the result was copied into the destination: the complete result is in a "
    ".quolt- file beside it or in the current directory";
constexpr const char* WAITING_FOR_TEMP_FILE =
    "Waiting for another Quolt job to finish with QUOLT.FM0";
constexpr const char* WAITING_FOR_SOURCE =
    "Waiting for another Quolt job to finish with the source file";
constexpr const char* SOURCE_CHANGED = "The source changed during the job: it is left as it is";
constexpr const char* TEMP_FILE_HOLDS_RESULT =
    "QUOLT.FM0 holds a result of an earlier job: rename or remove it";
// Where the file system keeps no mark of an output under way, such bytes may
// be an incomplete one as well.
constexpr const char* TEMP_FILE_HOLDS_UNMARKED =
    "QUOLT.FM0 holds bytes of an earlier job, complete or not: rename or remove it";
constexpr const char* NO_PASSWORD = "No password: the input ended at the password prompt";
constexpr const char* PRESS_ANY_KEY = "Press any key to continue...";

// Says why a job could not be done: on the job's screen (interactive), or
// on standard error with exit status 1 (command line).
void tellJobFailure(const char* reason);

// As tellJobFailure; in an interactive run "Press any key to continue..."
// follows, for the key wait of the pass that comes next.
void tellJobFailureBeforeKey(const char* reason);

// As tellJobFailure; in an interactive run the key wait of the Part's
// "Press any key to continue..." follows, before the menu returns.
void tellJobFailureAndWait(const char* reason);

// Says something only a command line tells (on standard error); the menu
// says nothing.
void tellCommandLineNotice(const char* notice);

// Says what the job is doing, with no effect on the exit status.
void tellJobNotice(const char* notice);

}  // namespace quolt
