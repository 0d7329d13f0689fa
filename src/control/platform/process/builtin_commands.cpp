#include "builtin_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "descriptor_io.h"
#include "file_patterns.h"
#include "files.h"
#include "name_resolution.h"
#include "operation_failure.h"
#include "system_text.h"
#include "text.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view SEPARATORS = " \t";
constexpr int WIDE_COLUMN = 16;  // one column of the wide listing
constexpr int ROW_WIDTH = 80;

std::string_view trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(SEPARATORS);
    // A text of blanks alone has no first character to start from, so it gives an empty view.
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(SEPARATORS) - first + 1);
}

CommandOutput withMessage(std::string_view message) {
    CommandOutput output;
    output.message = Text(message);
    return output;
}

// The listed directory as the interpreter names it: "C:\" and the absolute
// path with backslashes.
std::string displayName(const std::string& directory) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(directory, ignored).lexically_normal();
    std::string path = absolute.string();
    // The size test keeps the root's only slash, which then shows as "C:\".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    std::replace(path.begin(), path.end(), '/', '\\');
    return "C:" + path;
}

// Columns a name takes on the terminal: one per character.
int displayWidth(std::string_view utf8) {
    int width = 0;
    while (!utf8.empty()) {
        utf8.remove_prefix(decodeSystemChar(utf8).length);
        ++width;
    }
    return width;
}

struct ListedName {
    std::string shown;  // as on the disk (the locale's text), directories in brackets
    Text sortKey;       // upper-cased code page 437 name
};

std::string wideRows(const std::vector<ListedName>& names) {
    std::string rows, row;
    int used = 0;
    for (const ListedName& name : names) {
        // One more than the whole columns filled, so at least one blank follows each name: 15
        // characters take 16 places, but 16 take 32.
        const int columns = (displayWidth(name.shown) / WIDE_COLUMN + 1) * WIDE_COLUMN;
        // The test of used keeps a name wider than a whole row from putting an empty row before
        // itself.
        if (used > 0 && used + columns > ROW_WIDTH) {
            rows += std::string(trimmed(row)) + "\n";
            row.clear(), used = 0;
        }
        row += name.shown;
        row.append(static_cast<std::size_t>(columns - displayWidth(name.shown)), ' ');
        used += columns;
    }
    if (used > 0) {
        rows += std::string(trimmed(row)) + "\n";
    }
    return rows;
}

}  // namespace

std::vector<CommandStage> splitCommandLine(std::string_view line) {
    std::vector<CommandStage> stages;
    for (;;) {
        const std::size_t bar = line.find('|');
        const std::string_view command = trimmed(line.substr(0, bar));
        // A "/" ends the word but stays in the argument: "dir/w" gives DIR and "/w". With no
        // separator, find_first_of gives npos, which min turns into the command's length.
        const std::size_t wordEnd = std::min(command.find_first_of(" \t/"), command.size());
        stages.push_back(
            {upperCase(command.substr(0, wordEnd)), Text(trimmed(command.substr(wordEnd)))});
        // The stage is stored before this test, so even an empty line gives one stage, with an
        // empty word. runFirstCommand relies on that for front() and begin() + 1.
        if (bar == std::string_view::npos) {
            return stages;
        }
        line.remove_prefix(bar + 1);
    }
}

CommandOutput runFirstCommand(const std::vector<CommandStage>& stages,
                              const std::string& typedName) {
    const bool pagedOnly = std::all_of(stages.begin() + 1, stages.end(), [](const CommandStage& s) {
        return s.word == "MORE" && s.argument.empty();
    });
    if (!pagedOnly) {
        return withMessage(BAD_COMMAND);
    }
    if (stages.front().word == "TYPE") {
        return typeCommand(stages.front().argument, typedName);
    }
    if (stages.front().word == "DIR") {
        return dirCommand(stages.front().argument);
    }
    return withMessage(BAD_COMMAND);
}

CommandOutput typeCommand(const Text& name, const std::string& typedName) {
    std::string path;  // stays empty for no name, or one no system path stands for
    if (!name.empty()) {
        const std::string typed(trimmed(typedName));
        // The typed spelling counts only when it converts to the very name in the command line;
        // otherwise the name alone decides which file is meant.
        const bool typedAsNamed = !typed.empty() && cp437FromSystem(typed) == name;
        // A name no system path stands for leaves path empty.
        (void)stepCompleted(
            [&] { path = typedAsNamed ? resolveSpelling(Spelling{typed}) : systemPath(name); });
    }
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    OwnedDescriptor file(
        path.empty() ? -1 : openRetrying(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen()) {
        // The empty path is tested first because no open was tried then, and errno would say
        // nothing about this name.
        const bool missing =
            path.empty() || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
        return withMessage(missing ? FILE_NOT_FOUND : ACCESS_DENIED);
    }
    // Only a plain file has an end: a device or a pipe could be read forever.
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return withMessage(ACCESS_DENIED);
    }
    CommandOutput output;
    output.file = std::move(file);
    return output;
}

CommandOutput dirCommand(const Text& argument) {
    Text pattern(trimmed(argument));
    if (pattern.size() >= 2 && pattern[pattern.size() - 2] == '/' &&
        upperCaseByte(static_cast<unsigned char>(pattern.back())) == 'W') {
        pattern = Text(trimmed(std::string_view(pattern).substr(0, pattern.size() - 2)));
    }
    std::vector<DirectoryEntry> entries;
    std::string directory;
    if (!stepCompleted([&] {
            entries = listDirectory(pattern);
            directory = listedDirectory(pattern);
        })) {
        return withMessage(FILE_NOT_FOUND);
    }
    std::vector<ListedName> names;
    for (const DirectoryEntry& entry : entries) {
        if (!entry.hidden) {
            const std::string name = systemFromCp437(entry.name);
            names.push_back({entry.isDirectory ? "[" + name + "]" : name, upperCase(entry.name)});
        }
    }
    if (names.empty()) {
        return withMessage(FILE_NOT_FOUND);
    }
    std::stable_sort(names.begin(), names.end(), [](const ListedName& a, const ListedName& b) {
        return a.sortKey < b.sortKey;
    });
    std::string count = std::to_string(names.size());
    count.insert(0, count.size() < 9 ? 9 - count.size() : 0, ' ');
    CommandOutput output;
    output.text =
        " Directory of " + displayName(directory) + "\n\n" + wideRows(names) + count + " file(s)\n";
    return output;
}

void writeCommandOutput(CommandOutput& output, int fd) {
    if (!writeAllTo(fd, output.text) || !output.file.isOpen()) {
        return;
    }
    // A reader that stops early (the pager quit) ends the copy; nothing else
    // is to be told about it.
    (void)stepCompleted([&] { copyAllOrFail(output.file.get(), fd); });
}

}  // namespace quolt
