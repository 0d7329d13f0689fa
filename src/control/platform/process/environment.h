// The program and its environment: the command tail, settings from the
// environment, and ending the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace quolt {

// Records the process's arguments (called once, from main).
void setProgramArguments(int argc, char** argv);

// Opens standard input, output and error on /dev/null where they are closed.
void openStandardDescriptors();

// Starts the console, keyboard and file services for this run, standard
// input, output and error first.
void startPlatform();

// The arguments after the program's name, each as the system gave it.
const std::vector<std::string>& programArguments();

// The arguments after the program's name joined with single blanks, in code
// page 437, leading blanks removed, trailing blanks kept; "" when none.
Text commandTail();

// The same tail as it was typed (the locale's text, every character kept): the spelling
// of the names it gives.
std::string typedCommandTail();

// An environment variable in code page 437, or nothing when it is unset.
std::optional<Text> environmentValue(std::string_view name);

// An environment variable as the system holds it, or nothing when unset.
std::optional<std::string> systemEnvironmentValue(std::string_view name);

// The README installed with this program: <prefix>/share/doc/quolt/README.md
// beside the program's <prefix>/bin, as an absolute name; "" when there is
// none (a program run from where it was built).
std::string installedReadme();

// Writes one line of text (code page 437) to standard error: the messages
// of a command-line run that could not do its job.
void reportError(std::string_view message);

// Writes one line of bytes as they are (the locale's text, a file name as given) to
// standard error.
void reportSystemLine(std::string_view line);

// Writes bytes as they are to standard output (a usage page); false when it
// refuses them.
bool writeStandardOutput(std::string_view bytes);

// After an allocation failed: removes the unfinished outputs, closes the
// files, restores the terminal and says "Not enough memory" on standard
// error. Returns the exit status for that end, 1.
int endForLackOfMemory() noexcept;

// Closes all open files, leaves the screen content and the cursor where the
// output ended, restores the terminal, and ends the run with the given status
// by raising ProgramEnded.
[[noreturn]] void endProgram(int status);

}  // namespace quolt
