#include "file_patterns.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "name_resolution.h"
#include "operation_failure.h"
#include "system_text.h"
#include "text.h"

namespace quolt {

namespace {

// Closes a directory stream when the listing is done with it.
struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

bool sameLetter(char patternByte, char nameByte) {
    return upperCaseByte(static_cast<unsigned char>(patternByte)) ==
           upperCaseByte(static_cast<unsigned char>(nameByte));
}

// Plain wildcard matching; a "*" that failed is retried one byte further
// on, which keeps the work proportional to pattern length times name length.
bool wildcardMatches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;  // position of the last "*" seen
    std::size_t resumeAt = 0;                     // name position that "*" covers up to
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || (pattern[p] != '*' && sameLetter(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            // Only the last star is retried. With "*AB" on "AAB" the star first covers nothing and
            // B fails on the second A; resumeAt becomes 1 and "AB" then fits the rest.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern fits only if it is all stars.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

DirectoryEntry describeEntry(const std::string& directoryPath, std::string_view entryName) {
    DirectoryEntry entry;
    entry.name = cp437FromSystem(entryName);
    // front() needs a name that is not empty; readdir supplies it here.
    entry.hidden = entryName.front() == '.';
    const std::string path = joinPath(directoryPath, entryName);
    struct stat info {};
    // Links count as what they point to; a dangling one as the link itself.
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) {
        // Neither call could look at the entry, for instance because it was removed after readdir
        // returned it; it stays listed, with size 0.
        entry.system = true;
        return entry;
    }
    entry.isDirectory = S_ISDIR(info.st_mode);
    entry.system = !S_ISREG(info.st_mode) && !entry.isDirectory;
    entry.readOnly = (info.st_mode & S_IWUSR) == 0;
    entry.size = static_cast<int64_t>(info.st_size);
    return entry;
}

std::vector<DirectoryEntry> entriesFitting(const std::string& directoryPath,
                                           std::string_view pattern) {
    const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(directoryPath.c_str()));
    if (!directory) {
        throw OperationFailure{};
    }
    std::vector<DirectoryEntry> entries;
    while (const dirent* entry = readdir(directory.get())) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") {
            continue;
        }
        // An empty pattern takes every entry, whereas wildcardMatches would fit it to an empty
        // name only.
        if (pattern.empty() || namePatternMatches(pattern, cp437FromSystem(entryName))) {
            entries.push_back(describeEntry(directoryPath, entryName));
        }
    }
    // readdir promises no order.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace

bool namePatternMatches(std::string_view pattern, std::string_view name) {
    if (wildcardMatches(pattern, name)) {
        return true;
    }
    // "README" has no dot for "*.*" to fit, so it is tried again with "*" alone.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos &&
           wildcardMatches(pattern.substr(0, pattern.size() - 2), name);
}

std::vector<DirectoryEntry> matchingEntries(const Text& name) {
    const NameParts parts = splitLastComponent(name);
    return entriesFitting(resolveName(parts.directory), parts.last);
}

std::string listedDirectory(const Text& pattern) {
    if (!hasWildcard(pattern)) {
        std::string path = resolveName(pattern);
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return path;
        }
    }
    return resolveName(splitLastComponent(pattern).directory);
}

std::vector<DirectoryEntry> listDirectory(const Text& pattern) {
    const std::string directory = listedDirectory(pattern);
    if (!hasWildcard(pattern) && directory == resolveName(pattern)) {
        return entriesFitting(directory, "");
    }
    return matchingEntries(pattern);
}

}  // namespace quolt
