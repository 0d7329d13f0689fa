// Files and directories.
//
// The program sees one drive, C:, whose root is "/". Names use "\" or "/" to
// separate directories and may begin with "C:". Each component is matched
// against the directory's entries without regard to case (an exact match
// wins); a name that matches nothing is used as given, so a file created by
// the program gets the name as typed. Names are code page 437 here and the
// locale's text on the system.
//
// Every operation either completes or raises an OperationFailure, in the
// cases listed with it, and a failed operation changes nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "file_patterns.h"
#include "name_resolution.h"
#include "text.h"

namespace quolt {

// File numbers: 1 for the file read, 2 for the file written.
constexpr int MAX_OPEN_FILES = 2;

// Opens for reading and writing in byte mode, position 0; a missing file is
// created empty, with the spelling given; a file that refuses writing is
// opened for reading only. Fails: name empty or containing * or ?; number
// in use; the name leads to no regular file (a device or FIFO is never
// opened); the system refuses.
void openBinary(int fileNumber, const Spelling& name);

// Opens the source of a job for reading only in byte mode. Fails: as
// openBinary; also a missing file; a path through a link the link rule
// refuses (link_rules.h), or one that became such a link as it was opened.
void openSourceFile(int fileNumber, const Spelling& name);

// A source that tells length 0 may yet yield bytes (the files of /proc and
// /sys): it is read to its end now into a private copy without a name,
// which the file number then reads, so that its length is known. Fails: the
// number is not open; the copy fails.
void readSourceAsStreamWhenSizeUnknown(int fileNumber);

// Enters a descriptor opened for writing by the caller as fileNumber in
// output mode; the table closes it. Fails: the number is in use (the
// descriptor is closed then).
void adoptOutputDescriptor(int fileNumber, int descriptor);

// The same for a descriptor opened for reading (a file named by its system
// path, standard input as a file), in byte mode. privateCopy: it is a
// private copy without a name (path_files.h), whose bytes may be let go once
// read.
void adoptInputDescriptor(int fileNumber, int descriptor, bool privateCopy = false);

// The next count bytes (fewer near the end, "" at the end, which sets the
// end-of-file flag). Fails: number not open or not opened by openBinary.
Text readBytes(int fileNumber, int64_t count);

// Writes the bytes at the current position. Fails: number not open or not
// opened in output mode; the system refuses them (a full disk, after writing
// what fitted; a file-size limit; a reader gone), with its errno.
void writeBytes(int fileNumber, std::string_view bytes);

// The length in bytes, position unchanged. Fails: number not open.
int64_t fileLength(int fileNumber);

// The system's descriptor of an open file (the passes read ahead on it).
// Fails: number not open.
int fileDescriptor(int fileNumber);

// True when the open file is a private copy without a name, whose bytes
// may be let go once read. Fails: number not open.
bool isPrivateCopy(int fileNumber);

void closeFile(int fileNumber);  // a number that is not open is left alone
void closeAllFiles();

// True when at least one file matches that is neither hidden, a system file
// nor a directory; * and ? are patterns; a name ending in : or \ matches any
// such file of that directory. Fails: the directory part does not exist.
bool fileExists(const Text& name);
// The same for a name as typed: spelt exactly so first, then without regard
// to case; a pattern is matched as the program name it stands for.
bool fileExists(const Spelling& name);

// "C:\" followed by the working directory with "\" for "/".
Text currentDirectory();

// C (either case) is the current drive; A to Z lie in range and change
// nothing. Fails: empty, or the first byte is no letter.
void changeDrive(const Text& drive);

// Changes the working directory. Fails: * or ?; path not found.
void changeDirectory(const Text& path);

// The system path (the locale's text) a program name resolves to: existing components
// matched without regard to case, the rest as given.
std::string systemPath(const Text& name);

// True when both names exist and are the same file (device and inode).
bool sameFile(const Text& first, const Text& second);
bool sameFile(const Spelling& first, const Spelling& second);

// True when the file exists and its owner's write bit is clear.
bool isReadOnlyFile(const Text& name);
bool isReadOnlyFile(const Spelling& name);

// What a name leads to, links followed. Never fails.
enum class FileKind { Missing, Regular, Other };
FileKind fileKindOf(const Spelling& name);

// The group and other bits of the mode of what a name leads to, links
// followed; 0 when it cannot be told. Never fails.
mode_t openBitsOf(const Spelling& name);

// True when the file could be written in place by this process: its mode,
// owner and group allow it (for the effective user) and it is neither
// immutable nor append-only. The owner write bit is judged separately.
bool mayWriteInPlace(const Spelling& name);
// The same for the entry of an open directory; lookFlags: AT_SYMLINK_NOFOLLOW
// to judge a link itself, else 0.
bool mayWriteInPlaceAt(int directoryFd, const std::string& entry, int lookFlags);

}  // namespace quolt
