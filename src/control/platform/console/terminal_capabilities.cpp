// Looks up TERM in the compiled terminfo database, where ncurses keeps it:
// $TERMINFO, ~/.terminfo, the directories of $TERMINFO_DIRS (an empty one
// meaning the system's), then the system's directories. An entry is a header
// of six little-endian 16-bit numbers (magic, sizes of the names, the
// booleans, the numbers, the string offsets and the string table), then
// those sections; string capability 10 is cup and number capability 13 is
// colors. A negative offset or number means the capability is absent or
// cancelled.
#include "terminal_capabilities.h"

#include <algorithm>
#include <cstdint>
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
constexpr std::size_t MAX_COLOURS = 13;     // the index of colors among the numbers
constexpr std::size_t LARGEST_ENTRY = 1 << 16;

constexpr std::string_view SYSTEM_DIRECTORIES[] = {"/etc/terminfo", "/lib/terminfo",
                                                   "/usr/share/terminfo"};

int numberAt(const std::string& bytes, std::size_t at) {
    const auto low = static_cast<unsigned char>(bytes[at]);
    const auto high = static_cast<unsigned char>(bytes[at + 1]);
    const auto value = static_cast<unsigned>(low | (high << 8));
    return value >= 0x8000 ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
}

// A 32-bit little-endian number, as an extended entry holds its numbers.
int wideNumberAt(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return static_cast<int32_t>(value);
}

// What the program reads from an entry.
struct EntryCapabilities {
    bool cursorAddress = false;
    int colours = 0;
};

// The capabilities of a compiled entry; nothing when the bytes are no entry.
std::optional<EntryCapabilities> entryCapabilities(const std::string& bytes) {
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
    const std::size_t numberBytes = magic == EXTENDED_MAGIC ? 4 : 2;
    std::size_t at = HEADER_BYTES + static_cast<std::size_t>(names + booleans);
    at += at % 2;  // the numbers start on an even byte
    EntryCapabilities found;
    if (static_cast<std::size_t>(numbers) > MAX_COLOURS) {
        const std::size_t colours = at + MAX_COLOURS * numberBytes;
        if (colours + numberBytes > bytes.size()) {
            return std::nullopt;
        }
        found.colours =
            std::max(numberBytes == 4 ? wideNumberAt(bytes, colours) : numberAt(bytes, colours), 0);
    }
    if (static_cast<std::size_t>(strings) <= CURSOR_ADDRESS) {
        return found;
    }
    at += static_cast<std::size_t>(numbers) * numberBytes;
    at += CURSOR_ADDRESS * 2;
    if (at + 2 > bytes.size()) {
        return std::nullopt;
    }
    found.cursorAddress = numberAt(bytes, at) >= 0;
    return found;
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
std::optional<EntryCapabilities> lookIn(std::string_view directory, const std::string& term) {
    if (directory.empty()) {
        return std::nullopt;
    }
    constexpr char HEX[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    const std::string base(directory);
    for (const std::string& sub :
         {std::string(1, term[0]), std::string{HEX[first >> 4], HEX[first & 15]}}) {
        if (const std::optional<std::string> bytes = readEntry(base + "/" + sub + "/" + term)) {
            if (const std::optional<EntryCapabilities> found = entryCapabilities(*bytes)) {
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

// The entry of TERM in the first directory that has one; nothing for a
// name that cannot have one or that no directory holds.
std::optional<EntryCapabilities> terminalEntry(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    for (const std::string& directory : searchedDirectories()) {
        if (const std::optional<EntryCapabilities> found = lookIn(directory, name)) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace

bool terminalAddressesCursor(const char* term) {
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
        return false;
    }
    const std::optional<EntryCapabilities> entry = terminalEntry(term);
    return !entry || entry->cursorAddress;
}

int terminalColours(const char* term) {
    if (term == nullptr) {
        return 0;
    }
    const std::optional<EntryCapabilities> entry = terminalEntry(term);
    return entry ? entry->colours : 0;
}

}  // namespace quolt
