// The command interpreter: the user's own shell for an empty command line,
// the built-in type, dir and more for the command lines the program builds.
#include "shell.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "builtin_commands.h"
#include "descriptor_io.h"
#include "operation_failure.h"
#include "signals.h"
#include "system_text.h"
#include "terminal.h"

namespace quolt {
namespace {

// A setting from the environment as the system has it (the locale's text); "" when it
// is unset or empty.
std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

int waitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Starts a program (found on PATH when its name has no "/"), its standard
// input from input when that is open. Fails when it cannot be started: the
// child reports a failed exec through a pipe that a successful exec closes.
pid_t startProgram(const std::vector<std::string>& arguments, int input) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        throw OperationFailure{};
    }
    OwnedDescriptor reportRead(report[0]), reportWrite(report[1]);
    const pid_t child = fork();
    if (child < 0) {
        throw OperationFailure{};
    }
    if (child == 0) {
        restoreStartSignalsInChild();
        if (input < 0 || dup2(input, 0) == 0) {
            execvp(argv[0], argv.data());
        }
        const int error = errno;
        (void)writeAllTo(report[1], reinterpret_cast<const char*>(&error), sizeof error);
        _exit(127);
    }
    reportWrite.reset();
    int error = 0;
    if (readRetrying(reportRead.get(), reinterpret_cast<char*>(&error), sizeof error) != 0) {
        waitForChild(child);
        throw OperationFailure{};
    }
    return child;
}

// The user's interactive shell: $COMSPEC, else $SHELL, else /bin/sh.
void runInteractiveShell() {
    std::string interpreter = setting("COMSPEC");
    if (interpreter.empty()) {
        interpreter = setting("SHELL");
    }
    if (interpreter.empty()) {
        interpreter = "/bin/sh";
    }
    waitForChild(startProgram({interpreter}, -1));
}

// The user's pager, read from a pipe: $PAGER as the shell command it is
// meant to be (the user's own setting, as git runs it), else more.
pid_t startPager(int input) {
    const std::string pager = setting("PAGER");
    if (pager.empty()) {
        return startProgram({"more"}, input);
    }
    return startProgram({"/bin/sh", "-c", pager}, input);
}

// A command line the program built, carried out without a shell.
void runCommandLine(const Text& commandLine, const std::string& typedName) {
    const std::vector<CommandStage> stages =
        splitCommandLine(std::string_view(commandLine).substr(0, COMMAND_LINE_LIMIT));
    CommandOutput output = runFirstCommand(stages, typedName);
    if (!output.message.empty()) {
        (void)writeAllTo(1, systemFromCp437(output.message) + "\n");
        return;
    }
    int pipeEnds[2];
    if (stages.size() < 2 || isatty(1) != 1 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        writeCommandOutput(output, 1);
        return;
    }
    OwnedDescriptor pagerInput(pipeEnds[0]), toPager(pipeEnds[1]);
    pid_t pager = -1;
    if (!stepCompleted([&] { pager = startPager(pagerInput.get()); })) {
        writeCommandOutput(output, 1);  // no pager to be had: show it unpaged
        return;
    }
    pagerInput.reset();
    writeCommandOutput(output, toPager.get());
    toPager.reset();
    waitForChild(pager);
}

}  // namespace

void runShell(const Text& commandLine, const std::string& typedName) {
    suspendConsoleForCommand();
    const bool ran = stepCompleted([&] {
        if (commandLine.empty()) {
            runInteractiveShell();
        } else {
            runCommandLine(commandLine, typedName);
        }
    });
    resumeConsoleAfterCommand();
    if (!ran) {
        throw OperationFailure{};
    }
}

}  // namespace quolt
