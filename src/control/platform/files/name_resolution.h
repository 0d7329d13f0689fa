// From the program's names to system paths.
//
// A program name is code page 437 text. It may begin with a drive, "C:" in
// either case (the only drive there is; its root is "/"), and uses "\" or "/"
// between directories. Each component is looked up among the entries of the
// directory reached so far without regard to case, upperCase deciding what
// case means; an entry spelt exactly as given wins, and a component that
// matches nothing stays as given, converted to the locale's text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace quolt {

// "\" and "/" both separate directories.
bool isNameSeparator(char c);

// True when the name holds a * or a ?.
bool hasWildcard(std::string_view name);

// A name cut after its last separator, or after its drive when it has no
// separator: "SUB\A*.TXT" gives "SUB\" and "A*.TXT", "C:X" gives "C:" and
// "X", "SUB\" gives "SUB\" and "".
struct NameParts {
    Text directory;  // everything up to and including the last separator
    Text last;       // the final component, possibly empty
};
NameParts splitLastComponent(const Text& name);

// The entry (its real bytes) of the directory at directoryPath that the
// component (spelt in the locale's text) names: spelt exactly as given
// first, then the same once both are upper-cased, the lowest in byte order
// among several. None when nothing matches, or when the directory cannot be
// read (a name with few letters is found by trying its spellings, for which
// searching it is enough).
std::optional<std::string> matchSpelling(const std::string& directoryPath,
                                         std::string_view component);

// A name where it meets the file system: the locale's text, spelt as the user typed it
// (every character kept, those code page 437 has no byte for included), or a
// program name converted from code page 437.
struct Spelling {
    std::string utf8;
    // A system path as the Linux command line takes it: used as it is, with
    // no drive, no case matching and "\" an ordinary character.
    bool systemPath = false;
    // The system path this name was found to stand for by an earlier lookup
    // (empty when none was made): used instead of looking it up again, so
    // the steps of one job reach the same file without reading a directory
    // each time.
    std::string found = {};
};

// True when two names as typed are the same name without regard to case:
// characters code page 437 has are compared upper-cased as the program
// compares its names, the others as themselves (so two names that both keep
// "??" as the program's text are told apart).
bool sameNameIgnoringCase(std::string_view first, std::string_view second);

// A system path, exactly as given, as a spelling.
Spelling systemPathSpelling(const std::string& path);

// A program name (code page 437) as a spelling.
Spelling spellingOf(const Text& programName);

// The system path a name stands for: relative names stay relative ("." when
// no component is left), names starting with a separator start at "/", a
// trailing separator is kept. Each component is the entry spelt exactly as
// given when there is one, else one that matches without regard to case,
// else the component as given (so a new file gets the spelling typed).
// A name that carries the path found for it gives that path.
// Fails: the name names a drive other than C; it holds a zero byte (no
// system name can).
std::string resolveSpelling(const Spelling& name);
std::string resolveName(const Text& name);  // the same for a program name

// The entries of the directories read by lookups made together, so that
// each directory is read once for all of them (a directory that could not
// be read is kept as none).
struct DirectoryListings {
    std::map<std::string, std::optional<std::vector<std::string>>> read;
};

// resolveSpelling, reading each directory that needs reading at most once
// for all the names looked up with the same listings.
std::string resolveSpelling(const Spelling& name, DirectoryListings& listings);

// The path of an entry named entryName in the directory at directoryPath.
std::string joinPath(const std::string& directoryPath, std::string_view entryName);

}  // namespace quolt
