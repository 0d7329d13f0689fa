// Looks up TERM in the compiled terminfo database, where ncurses keeps it:
// $TERMINFO, ~/.terminfo, the directories of $TERMINFO_DIRS (an empty one
// meaning the system's), then the system's directories. An entry is a header
// of six little-endian 16-bit numbers (magic, sizes of the names, the
// booleans, the numbers, the string offsets and the string table), then
// those sections; string capability 10 is cup. A negative offset means the
// capability is absent or cancelled.
#include "terminal_capabilities.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolt {
namespace {

constexpr int LEGACY_MAGIC = 0432;     // numbers of 16 bits
constexpr int EXTENDED_MAGIC = 01036;  // numbers of 32 bits
constexpr std::size_t HEADER_BYTES = 12;
constexpr std::size_t CURSOR_ADDRESS = 10;  // the index of cup among the strings
constexpr std::size_t LARGEST_ENTRY = 1 << 16;

constexpr std::string_view SYSTEM_DIRECTORIES[] = {"/etc/terminfo", "/lib/terminfo",
                                                   "/usr/share/terminfo"};

int numberAt(const std::string& bytes, std::size_t at) {
    const auto low = static_cast<unsigned char>(bytes[at]);
    const auto high = static_cast<unsigned char>(bytes[at + 1]);
    const auto value = static_cast<unsigned>(low | (high << 8));
    return value >= 0x8000 ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
}

// Whether a compiled entry holds cup; nothing when the bytes are no entry.
std::optional<bool> entryHasCursorAddress(const std::string& bytes) {
    if (bytes.size() < HEADER_BYTES) {
        return std::nullopt;
    }
    const int magic = numberAt(bytes, 0);
    if (magic != LEGACY_MAGIC && magic != EXTENDED_MAGIC) {
        return std::nullopt;
    }
    const int names = numberAt(bytes, 2);
    const int booleans = numberAt(bytes, 4);
    const int numbers = numberAt(bytes, 6);
    const int strings = numberAt(bytes, 8);
    if (names < 0 || booleans < 0 || numbers < 0 || strings < 0) {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(strings) <= CURSOR_ADDRESS) {
        return false;
    }
    std::size_t at = HEADER_BYTES + static_cast<std::size_t>(names + booleans);
    at += at % 2;  // the numbers start on an even byte
    at += static_cast<std::size_t>(numbers) * (magic == EXTENDED_MAGIC ? 4 : 2);
    at += CURSOR_ADDRESS * 2;
    if (at + 2 > bytes.size()) {
        return std::nullopt;
    }
    return numberAt(bytes, at) >= 0;
}

std::optional<std::string> readEntry(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(LARGEST_ENTRY);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The entry of term in one directory: under its first letter, or (as on
// some systems) under that letter's code in hexadecimal.
std::optional<bool> lookIn(std::string_view directory, const std::string& term) {
    if (directory.empty()) {
        return std::nullopt;
    }
    constexpr char HEX[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    const std::string base(directory);
    for (const std::string& sub :
         {std::string(1, term[0]), std::string{HEX[first >> 4], HEX[first & 15]}}) {
        if (const std::optional<std::string> bytes = readEntry(base + "/" + sub + "/" + term)) {
            if (const std::optional<bool> found = entryHasCursorAddress(*bytes)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> searchedDirectories() {
    std::vector<std::string> directories;
    if (const std::string own = setting("TERMINFO"); !own.empty()) {
        directories.push_back(own);
    }
    if (const std::string home = setting("HOME"); !home.empty()) {
        directories.push_back(home + "/.terminfo");
    }
    const std::string list = setting("TERMINFO_DIRS");
    bool systemListed = list.empty();
    for (std::size_t start = 0; !list.empty() && start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string directory = list.substr(start, end - start);
        if (directory.empty()) {
            systemListed = true;
        } else {
            directories.push_back(directory);
        }
        start = end + 1;
    }
    if (systemListed) {
        directories.insert(directories.end(), std::begin(SYSTEM_DIRECTORIES),
                           std::end(SYSTEM_DIRECTORIES));
    }
    return directories;
}

}  // namespace

bool terminalAddressesCursor(const char* term) {
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
        return false;
    }
    const std::string name(term);
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        return true;  // no entry can have such a name
    }
    for (const std::string& directory : searchedDirectories()) {
        if (const std::optional<bool> found = lookIn(directory, name)) {
            return *found;
        }
    }
    return true;
}

}  // namespace quolt
