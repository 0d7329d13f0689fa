#include "environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "descriptor_io.h"
#include "files.h"
#include "operation_failure.h"
#include "output_cleanup.h"
#include "system_text.h"
#include "terminal.h"

namespace quolt {
namespace {

// The process's arguments after the program's name, as the system gave them.
std::vector<std::string> arguments;

}  // namespace

std::string installedReadme() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.parent_path().filename() != "bin") {
        return "";
    }
    const std::filesystem::path readme =
        program.parent_path().parent_path() / "share/doc/quolt/README.md";
    return access(readme.c_str(), R_OK) == 0 ? readme.string() : "";
}

void setProgramArguments(int argc, char** argv) {
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const std::vector<std::string>& programArguments() { return arguments; }

void openStandardDescriptors() {
    // Each missing one is opened on /dev/null, which takes the lowest free
    // number: the missing one itself, since those below it are open. Not
    // through openRetrying: these must stay open across exec, for the shell
    // and the pager.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened != fd && opened >= 0) {
                close(opened);
            }
        }
    }
}

void startPlatform() {
    // Before any file is opened: no file of the program may take the number
    // of standard input, output or error and receive what is meant for them.
    openStandardDescriptors();
    startConsole(commandTail().empty());
}

std::string typedCommandTail() {
    std::string joined;
    for (const std::string& argument : arguments) {
        if (&argument != &arguments.front()) {
            joined += ' ';
        }
        joined += argument;
    }
    const auto first = joined.find_first_not_of(' ');
    return first == std::string::npos ? std::string{} : joined.substr(first);
}

Text commandTail() { return cp437FromSystem(typedCommandTail()); }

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
    return cp437FromSystem(*value);
}

void reportError(std::string_view message) {
    // When standard error is gone, nothing else can be told.
    reportSystemLine(systemFromCp437(message));
}

void reportSystemLine(std::string_view line) {
    // When standard error is gone, nothing else can be told.
    (void)writeAllTo(2, std::string(line) + "\n");
}

bool writeStandardOutput(std::string_view bytes) { return writeAllTo(1, bytes); }

int endForLackOfMemory() noexcept {
    removeRegisteredOutputs();
    closeAllFiles();
    try {
        stopConsole();
    } catch (const std::bad_alloc&) {
        // The last frame could not be drawn; the terminal's mode is put back
        // by the exit hook.
    }
    (void)writeAllTo(2, "Not enough memory\n");
    return 1;
}

void endProgram(int status) {
    closeAllFiles();
    stopConsole();
    throw ProgramEnded{status};
}

}  // namespace quolt
