#include "environment.h"

#include <unistd.h>

#include <cerrno>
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
std::vector<std::string> programArguments;

}  // namespace

void setProgramArguments(int argc, char** argv) {
    programArguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void startPlatform() { startConsole(commandTail().empty()); }

Text commandTail() {
    std::string joined;
    for (const std::string& argument : programArguments) {
        if (&argument != &programArguments.front()) {
            joined += ' ';
        }
        joined += argument;
    }
    const Text tail = cp437FromUtf8(joined);
    const auto first = tail.find_first_not_of(' ');
    return first == Text::npos ? Text{} : tail.substr(first);
}

std::optional<Text> environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return cp437FromUtf8(value);
}

void reportError(std::string_view message) {
    // When standard error is gone, nothing else can be told.
    (void)writeAllTo(2, utf8FromCp437(message) + "\n");
}

void endProgram(int status) {
    closeAllFiles();
    stopConsole();
    throw ProgramEnded{status};
}

}  // namespace quolt
