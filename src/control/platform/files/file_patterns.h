// Name patterns and directory listings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace quolt {

// True when a name (code page 437) fits a pattern without regard to case:
// "*" stands for any run of bytes, "?" for any one byte. A pattern ending in
// ".*" also fits a name without a dot that fits the part before it, so "*.*"
// fits every name.
bool namePatternMatches(std::string_view pattern, std::string_view name);

// One entry of a directory, with its attributes.
struct DirectoryEntry {
    Text name;                 // the entry's name in code page 437
    bool isDirectory = false;  // a directory (or a link to one)
    bool hidden = false;       // the name begins with "."
    bool system = false;       // neither a regular file nor a directory
    bool readOnly = false;     // the owner's write bit is clear
    int64_t size = 0;          // length in bytes
};

// The entries whose names fit the last component of name, in the directory
// its other components name; a name ending in ":", "\" or "/" (or an empty
// one) takes every entry. "." and ".." are never listed. Sorted by name.
// Fails: the directory does not exist or cannot be read; a drive other than C.
std::vector<DirectoryEntry> matchingEntries(const Text& name);

// What a directory listing of a file pattern (such as "*.TXT") shows: as
// matchingEntries, except that a pattern without * or ? naming a directory
// lists that directory's entries.
std::vector<DirectoryEntry> listDirectory(const Text& pattern);

// The directory that listing shows, as a system path: the directory a
// pattern without * or ? names, else the directory of its last component.
// Fails as listDirectory.
std::string listedDirectory(const Text& pattern);

}  // namespace quolt
