// The terminal's strings from its terminfo entry, read through libtinfo:
// setupterm loads the entry, tigetstr and tigetnum read it, tiparm expands a
// parameterised string. The entry is read again only when TERM or the
// settings that say where entries are kept change.
#include "terminal_capabilities.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "frame_render.h"

// Last: it defines macros named after every capability (columns, lines ...).
#include <term.h>

namespace quolt {
namespace {

// Which terminfo colour number each PC colour 0 to 7 is under setaf and
// setab, whose order is ANSI's (red before blue).
constexpr std::array<int, 8> ANSI_ORDER = {0, 4, 2, 6, 1, 5, 3, 7};

// The form of a string without its padding ($<5>, $<2*/>), which only
// tputs interprets.
std::string withoutPadding(std::string_view form) {
    std::string plain;
    for (std::size_t at = 0; at < form.size(); ++at) {
        if (form.compare(at, 2, "$<") == 0) {
            const std::size_t end = form.find('>', at + 2);
            if (end != std::string_view::npos &&
                form.substr(at + 2, end - at - 2).find_first_not_of("0123456789.*/") ==
                    std::string_view::npos) {
                at = end;
                continue;
            }
        }
        plain += form[at];
    }
    return plain;
}

std::string stringOf(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
        return "";
    }
    return withoutPadding(value);
}

// True when form without the character-set shifts some terminals add
// (SI, ESC ( B: the ASCII set, which the program never leaves) is ANSI's
// reset of the attributes.
bool isAnsiReset(std::string form) {
    for (const std::string_view shift : {std::string_view("\x1b(B"), std::string_view("\x0f")}) {
        for (std::size_t at; (at = form.find(shift)) != std::string::npos;) {
            form.erase(at, shift.size());
        }
    }
    return form == "\x1b[m" || form == "\x1b[0m" || form == "\x1b[0;10m";
}

std::string sgr(int parameter) { return "\x1b[" + std::to_string(parameter) + "m"; }

// True when every colour and attribute the drawing uses is the ANSI sequence
// it would join with the others.
bool attributesAreAnsi(const TerminalStrings& strings) {
    if (!isAnsiReset(strings.resetAttributes) || strings.blink != sgr(5)) {
        return false;
    }
    if (strings.depth == ColourDepth::None) {
        return true;
    }
    if (strings.bold != sgr(1) || colourString(strings, strings.background, 0) != sgr(40)) {
        return false;
    }
    const int colours = strings.depth == ColourDepth::Sixteen ? 16 : 8;
    for (int colour = 0; colour < colours; ++colour) {
        if (colourString(strings, strings.foreground, colour) !=
            sgr(ansiForeground(colour, strings.depth))) {
            return false;
        }
    }
    return true;
}

// The strings of the entry setupterm loaded.
TerminalStrings loadedStrings() {
    TerminalStrings strings;
    strings.cursorAddress = stringOf("cup");
    if (strings.cursorAddress.empty()) {
        return TerminalStrings{};
    }
    strings.clearScreen = stringOf("clear");
    strings.hideCursor = stringOf("civis");
    strings.showCursor = stringOf("cnorm");
    strings.cursorUp = stringOf("cuu1");
    strings.columnAddress = stringOf("hpa");
    strings.cursorRight = stringOf("cuf");
    strings.clearToLineEnd = stringOf("el");
    strings.resetAttributes = stringOf("sgr0");
    strings.bold = stringOf("bold");
    strings.blink = stringOf("blink");
    strings.foreground = stringOf("setaf");
    strings.background = stringOf("setab");
    if (strings.foreground.empty()) {
        strings.foreground = stringOf("setf");
        strings.background = stringOf("setb");
        strings.pcColourOrder = true;
    }
    // Colour needs sgr0 too: it is the only way back to no attribute.
    const bool coloured = !strings.foreground.empty() && !strings.resetAttributes.empty();
    strings.depth = colourDepthOf(coloured ? tigetnum("colors") : 0, false);
    strings.joinedAttributes = attributesAreAnsi(strings);
    return strings;
}

// The strings of term read afresh; nothing when it has no entry.
std::optional<TerminalStrings> readStrings(const char* term) {
    int status = 0;
    if (setupterm(term, -1, &status) != 0) {
        return std::nullopt;
    }
    TerminalStrings strings = loadedStrings();
    (void)del_curterm(cur_term);
    return strings;
}

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

TerminalStrings ansiTerminalStrings(ColourDepth depth) {
    TerminalStrings strings;
    strings.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    strings.clearScreen = "\x1b[H\x1b[2J";
    strings.hideCursor = "\x1b[?25l";
    strings.showCursor = "\x1b[?25h";
    strings.cursorUp = "\x1b[A";
    strings.columnAddress = "\x1b[%i%p1%dG";
    strings.cursorRight = "\x1b[%p1%dC";
    strings.clearToLineEnd = "\x1b[K";
    strings.resetAttributes = "\x1b[0m";
    strings.bold = "\x1b[1m";
    strings.blink = "\x1b[5m";
    strings.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    strings.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
    strings.joinedAttributes = true;
    strings.depth = depth;
    return strings;
}

TerminalStrings terminalStringsFor(const char* term) {
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
        return TerminalStrings{};  // dumb too where the database lacks its entry
    }
    if (std::string_view(term).find('/') != std::string_view::npos) {
        return ansiTerminalStrings(ColourDepth::None);  // no entry can be named so
    }
    // One entry is kept: a run asks for the same terminal again and again.
    static std::string readFor;
    static TerminalStrings kept;
    const std::string key = std::string(term) + '\n' + setting("TERMINFO") + '\n' +
                            setting("TERMINFO_DIRS") + '\n' + setting("HOME");
    if (key != readFor) {
        kept = readStrings(term).value_or(ansiTerminalStrings(ColourDepth::None));
        readFor = key;
    }
    return kept;
}

std::string expandTerminalString(const std::string& form, int first, int second) {
    if (form.empty()) {
        return "";
    }
    const char* expanded = tiparm(form.c_str(), first, second);
    return expanded == nullptr ? std::string() : std::string(expanded);
}

std::string colourString(const TerminalStrings& strings, const std::string& form, int colour) {
    const int base = colour & 7;
    const int bright = (colour & 8) != 0 && strings.depth == ColourDepth::Sixteen ? 8 : 0;
    return expandTerminalString(
        form, (strings.pcColourOrder ? base : ANSI_ORDER[static_cast<std::size_t>(base)]) + bright);
}

}  // namespace quolt
