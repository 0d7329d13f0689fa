#include "environment.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "cp437.h"
#include "descriptor_io.h"
#include "files.h"
#include "operation_failure.h"
#include "terminal.h"

namespace quolt {
namespace {

// The process's arguments after the program's name, as the system gave them.
std::vector<std::string> arguments;

}  // namespace

void setProgramArguments(int argc, char** argv) {
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const std::vector<std::string>& programArguments() { return arguments; }

void startPlatform() {
    // A write beyond the file-size limit must fail like a full disk, so that
    // the pass can stop and clean up, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    startConsole(commandTail().empty());
}

Text commandTail() {
    std::string joined;
    for (const std::string& argument : arguments) {
        if (&argument != &arguments.front()) {
            joined += ' ';
        }
        joined += argument;
    }
    const Text tail = cp437FromUtf8(joined);
    const auto first = tail.find_first_not_of(' ');
    return first == Text::npos ? Text{} : tail.substr(first);
}

std::optional<std::string> systemEnvironmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<Text> environmentValue(std::string_view name) {
    const std::optional<std::string> value = systemEnvironmentValue(name);
    if (!value) {
        return std::nullopt;
    }
    return cp437FromUtf8(*value);
}

void reportError(std::string_view message) {
    // When standard error is gone, nothing else can be told.
    reportSystemLine(utf8FromCp437(message));
}

void reportSystemLine(std::string_view line) {
    // When standard error is gone, nothing else can be told.
    (void)writeAllTo(2, std::string(line) + "\n");
}

bool writeStandardOutput(std::string_view bytes) { return writeAllTo(1, bytes); }

void endProgram(int status) {
    closeAllFiles();
    stopConsole();
    throw ProgramEnded{status};
}

}  // namespace quolt
