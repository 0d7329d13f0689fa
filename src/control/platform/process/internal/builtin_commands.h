// The commands the command interpreter carries out itself, without a shell:
// "type NAME" shows a file, "dir PATTERN/w" lists names in wide format, and
// "more" pages what the command before its bar gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "descriptor_io.h"
#include "text.h"

namespace quolt {

// The interpreter's own one-line messages.
inline constexpr std::string_view FILE_NOT_FOUND = "File not found";
inline constexpr std::string_view ACCESS_DENIED = "Access denied";
inline constexpr std::string_view BAD_COMMAND = "Bad command or file name";

// The longest command line the interpreter takes; the rest is cut off.
constexpr std::size_t COMMAND_LINE_LIMIT = 124;

// One command between the bars of a command line.
struct CommandStage {
    Text word;      // the command word, upper-cased: up to a blank, a tab or a "/"
    Text argument;  // what follows it, blanks and tabs around it removed
};

// Splits a command line at every "|" into its commands. Nothing in it is
// ever handed to a shell.
std::vector<CommandStage> splitCommandLine(std::string_view line);

// What the first command of a line gives: the interpreter's message, or the
// output, as text or as a file whose bytes are shown as they are.
struct CommandOutput {
    Text message;          // "" unless the command could not give its output
    std::string text;      // output to show (the locale's text)
    OwnedDescriptor file;  // when open, its bytes follow the text
};

// Carries out the first command of the stages, type or dir; the stages after
// it must all be more (the pager). Anything else gives BAD_COMMAND.
// typedName as runShell takes it.
CommandOutput runFirstCommand(const std::vector<CommandStage>& stages,
                              const std::string& typedName = {});

// "type NAME": the named file, found without regard to case (an exact match
// first). When typedName is the spelling of NAME as the user typed it, the
// file is found by that spelling, so that characters the program's text
// cannot hold still tell one name from another.
CommandOutput typeCommand(const Text& name, const std::string& typedName = {});

// "dir PATTERN/w": the names matching PATTERN as every listing matches them (a
// pattern, a directory, or a directory and a pattern; empty for the current
// directory), hidden names left out, sorted without regard to case, five to
// a row in columns of 16, directories in brackets.
CommandOutput dirCommand(const Text& argument);

// Writes the output to fd. Stops quietly when the reader has gone (a pager
// left early) or the file cannot be read further.
void writeCommandOutput(CommandOutput& output, int fd);

}  // namespace quolt
