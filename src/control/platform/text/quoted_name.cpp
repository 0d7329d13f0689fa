#include "quoted_name.h"

#include <array>

#include "cp437.h"
#include "system_text.h"

namespace quolt {
namespace {

// A character that moves the cursor or does something else than show
// itself: C0, DEL and C1.
bool isControl(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

// One character of a name: its length, and whether a message may show it
// as it is (a character of the locale's set that is no control).
struct NameChar {
    std::size_t length;
    bool plain;
};

NameChar nextNameChar(std::string_view name) {
    if (characterSetIsUtf8()) {
        const Utf8Char next = decodeUtf8(name);
        return {next.length, next.valid && !isControl(next.codePoint)};
    }
    const SystemChar next = decodeSystemChar(name);
    const auto byte = static_cast<unsigned char>(name.front());
    return {next.length, next.valid && byte >= 0x20 && byte != 0x7F};
}

bool needsQuoting(std::string_view name) {
    while (!name.empty()) {
        const NameChar next = nextNameChar(name);
        if (!next.plain) {
            return true;
        }
        name.remove_prefix(next.length);
    }
    return false;
}

// One byte inside $'...': the C escapes a shell knows, else three octal digits.
std::string escapedByte(unsigned char byte) {
    switch (byte) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\v': return "\\v";
        case '\f': return "\\f";
        case '\r': return "\\r";
        default: break;
    }
    const std::array<char, 4> octal{'\\', static_cast<char>('0' + (byte >> 6)),
                                    static_cast<char>('0' + ((byte >> 3) & 7)),
                                    static_cast<char>('0' + (byte & 7))};
    return std::string(octal.data(), octal.size());
}

}  // namespace

std::string quotedName(std::string_view name) {
    if (!needsQuoting(name)) {
        return std::string(name);
    }
    // Plain runs go between single quotes, the rest into $'...' runs; the
    // two kinds of quotes follow each other without a gap.
    std::string quoted = "'";
    bool escaping = false;
    while (!name.empty()) {
        const NameChar next = nextNameChar(name);
        const bool plain = next.plain;
        if (plain && escaping) {
            quoted += "''";
            escaping = false;
        } else if (!plain && !escaping) {
            quoted += "'$'";
            escaping = true;
        }
        if (!plain) {
            for (std::size_t i = 0; i < next.length; ++i) {
                quoted += escapedByte(static_cast<unsigned char>(name[i]));
            }
        } else if (name.front() == '\'') {
            quoted += "'\\''";
        } else {
            quoted += name.substr(0, next.length);
        }
        name.remove_prefix(next.length);
    }
    quoted += "'";
    return quoted;
}

}  // namespace quolt
