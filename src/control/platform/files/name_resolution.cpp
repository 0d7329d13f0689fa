#include "name_resolution.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "operation_failure.h"
#include "system_text.h"
#include "text.h"

namespace quolt {

namespace {

// Closes a directory stream when the lookup is done with it.
struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

bool isLetter(char c) {
    const unsigned char capital = upperCaseByte(static_cast<unsigned char>(c));
    return capital >= 'A' && capital <= 'Z';
}

// True when the name begins with a drive letter and a colon.
bool hasDrive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' && isLetter(name[0]);
}

// The name without its drive; fails when that drive is not C.
std::string_view withoutDrive(std::string_view name) {
    if (!hasDrive(name)) {
        return name;
    }
    if (upperCaseByte(static_cast<unsigned char>(name[0])) != 'C') {
        throw OperationFailure{};
    }
    return name.substr(2);
}

bool isDotEntry(std::string_view component) { return component == "." || component == ".."; }

// How well an entry matches a component: lower is better.
enum class MatchRank { sameBytes, sameText, sameCapitals, none };

MatchRank rankEntry(std::string_view entry, std::string_view component, const Text& componentText,
                    const Text& componentCapitals) {
    // A name as typed with characters the program's text could not spell.
    if (systemTextOutsideCp437(component)) {
        // Such characters are compared as themselves, never as the "?" of
        // the program's text.
        if (entry == component) {
            return MatchRank::sameBytes;
        }
        return sameNameIgnoringCase(entry, component) ? MatchRank::sameCapitals : MatchRank::none;
    }
    const std::string entryText = cp437FromSystem(entry);
    if (entryText == componentText) {
        return entry == component ? MatchRank::sameBytes : MatchRank::sameText;
    }
    return upperCase(entryText) == componentCapitals ? MatchRank::sameCapitals : MatchRank::none;
}

// A component of at most this many letters is matched by trying each of its
// spellings by name instead of reading the directory: 128 lookups at most,
// whatever the directory holds.
constexpr int MAX_PROBED_LETTERS = 7;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when the entries that match the component without regard to case are
// exactly its spellings with the case of its letters changed: printable
// ASCII, which no other character converts to, but "?", which every character
// code page 437 lacks becomes; and few letters.
bool matchedBySpellings(std::string_view component) {
    int letters = 0;
    for (const char c : component) {
        if (c < ' ' || c > '~' || c == '?') {
            return false;
        }
        letters += isAsciiLetter(c) ? 1 : 0;
    }
    return letters <= MAX_PROBED_LETTERS;
}

// The lowest in byte order of the component's other spellings that names an
// entry of the directory; none when none does.
std::optional<std::string> probeSpellings(const std::string& directoryPath,
                                          std::string_view component) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < component.size(); ++i) {
        if (isAsciiLetter(component[i])) {
            letters.push_back(i);
        }
    }
    std::optional<std::string> best;
    std::string spelling(component);
    struct stat info {};
    for (unsigned variant = 0; variant < (1U << letters.size()); ++variant) {
        for (std::size_t k = 0; k < letters.size(); ++k) {
            const auto upper = static_cast<char>(component[letters[k]] & ~0x20);
            spelling[letters[k]] =
                ((variant >> k) & 1U) != 0 ? static_cast<char>(upper | 0x20) : upper;
        }
        if (spelling != component && (!best || spelling < *best) &&
            lstat(joinPath(directoryPath, spelling).c_str(), &info) == 0) {
            best = spelling;
        }
    }
    return best;
}

}  // namespace

bool isNameSeparator(char c) { return c == '\\' || c == '/'; }

bool hasWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

NameParts splitLastComponent(const Text& name) {
    std::size_t cut = hasDrive(name) ? 2 : 0;
    for (std::size_t i = cut; i < name.size(); ++i) {
        if (isNameSeparator(name[i])) {
            cut = i + 1;
        }
    }
    return {name.substr(0, cut), name.substr(cut)};
}

std::string joinPath(const std::string& directoryPath, std::string_view entryName) {
    if (directoryPath.empty() || directoryPath == ".") {
        return std::string(entryName);
    }
    std::string path = directoryPath;
    if (path.back() != '/') {
        path += '/';
    }
    path += entryName;
    return path;
}

namespace {

// The best entry so far of a directory for a component.
struct BestEntry {
    std::optional<std::string> name;
    MatchRank rank = MatchRank::none;
};

void considerEntry(BestEntry& best, std::string_view entryName, std::string_view component,
                   const Text& componentText, const Text& capitals) {
    if (isDotEntry(entryName)) {
        return;
    }
    const MatchRank rank = rankEntry(entryName, component, componentText, capitals);
    if (rank < best.rank ||
        (rank == best.rank && rank != MatchRank::none && entryName < *best.name)) {
        best.name = std::string(entryName);
        best.rank = rank;
    }
}

// The entries of a directory, read once for the lookups that share listings;
// none when it cannot be read.
const std::optional<std::vector<std::string>>& listedEntries(DirectoryListings& listings,
                                                             const std::string& directoryPath) {
    const auto known = listings.read.find(directoryPath);
    if (known != listings.read.end()) {
        return known->second;
    }
    std::optional<std::vector<std::string>>& entries = listings.read[directoryPath];
    const std::unique_ptr<DIR, DirectoryCloser> directory(
        opendir(directoryPath.empty() ? "." : directoryPath.c_str()));
    if (directory) {
        entries.emplace();
        while (const dirent* entry = readdir(directory.get())) {
            entries->emplace_back(entry->d_name);
        }
    }
    return entries;
}

std::optional<std::string> matchIn(const std::string& directoryPath, std::string_view component,
                                   DirectoryListings* listings) {
    // An entry with exactly these bytes beats every other candidate, and the
    // system finds it without reading the whole directory.
    const std::string asGiven(component);
    struct stat info {};
    if (lstat(joinPath(directoryPath, asGiven).c_str(), &info) == 0) {
        return asGiven;
    }
    if (matchedBySpellings(component)) {
        return probeSpellings(directoryPath, component);
    }
    const Text componentText = cp437FromSystem(component);
    const Text capitals = upperCase(componentText);
    BestEntry best;
    if (listings != nullptr) {
        const std::optional<std::vector<std::string>>& entries =
            listedEntries(*listings, directoryPath);
        if (!entries) {
            return std::nullopt;
        }
        for (const std::string& entryName : *entries) {
            considerEntry(best, entryName, component, componentText, capitals);
        }
        return best.name;
    }
    const std::unique_ptr<DIR, DirectoryCloser> directory(
        opendir(directoryPath.empty() ? "." : directoryPath.c_str()));
    if (!directory) {
        return std::nullopt;
    }
    while (const dirent* entry = readdir(directory.get())) {
        considerEntry(best, entry->d_name, component, componentText, capitals);
    }
    return best.name;
}

std::string resolveWith(const Spelling& name, DirectoryListings* listings) {
    if (name.utf8.find('\0') != std::string::npos) {
        throw OperationFailure{};
    }
    if (!name.found.empty()) {
        return name.found;
    }
    if (name.systemPath) {
        return name.utf8;
    }
    const std::string_view rest = withoutDrive(name.utf8);
    std::string path = !rest.empty() && isNameSeparator(rest.front()) ? "/" : "";
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isNameSeparator(rest[end])) {
            ++end;
        }
        const std::string_view component = rest.substr(start, end - start);
        if (!component.empty()) {
            std::string entry(component);
            if (!isDotEntry(component)) {
                entry = matchIn(path, component, listings).value_or(entry);
            }
            path = path.empty() ? entry : joinPath(path, entry);
        }
        start = end + 1;
    }
    if (path.empty()) {
        return ".";
    }
    if (isNameSeparator(rest.back()) && path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace

std::optional<std::string> matchSpelling(const std::string& directoryPath,
                                         std::string_view component) {
    return matchIn(directoryPath, component, nullptr);
}

bool sameNameIgnoringCase(std::string_view first, std::string_view second) {
    while (!first.empty() && !second.empty()) {
        const SystemChar a = decodeSystemChar(first);
        const SystemChar b = decodeSystemChar(second);
        // A byte that is no character stands for itself, as in the program's text.
        const int byteA = a.valid ? a.cp437 : static_cast<unsigned char>(first[0]);
        const int byteB = b.valid ? b.cp437 : static_cast<unsigned char>(second[0]);
        const bool same = byteA >= 0 && byteB >= 0
                              ? upperCaseByte(static_cast<unsigned char>(byteA)) ==
                                    upperCaseByte(static_cast<unsigned char>(byteB))
                              : first.substr(0, a.length) == second.substr(0, b.length);
        if (!same) {
            return false;
        }
        first.remove_prefix(a.length);
        second.remove_prefix(b.length);
    }
    return first.empty() && second.empty();
}

Spelling spellingOf(const Text& programName) { return {systemFromCp437(programName)}; }

std::string resolveName(const Text& name) { return resolveSpelling(spellingOf(name)); }

Spelling systemPathSpelling(const std::string& path) { return {path, true}; }

std::string resolveSpelling(const Spelling& name) { return resolveWith(name, nullptr); }

std::string resolveSpelling(const Spelling& name, DirectoryListings& listings) {
    return resolveWith(name, &listings);
}

}  // namespace quolt
