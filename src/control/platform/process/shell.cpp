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

// Where a command's output goes: the terminal the session is drawn on when
// standard output leads elsewhere (quolt >log), so that the user sees it;
// else standard output.
int commandOutput() {
    const int session = sessionTerminal();
    return session >= 0 ? session : 1;
}

// The descriptors a started program gets in place of the program's own
// standard input, output and error; -1 keeps the program's own.
struct StandardDescriptors {
    int input = -1;
    int output = -1;
    int error = -1;
};

bool putInPlace(int fd, int standard) { return fd < 0 || dup2(fd, standard) == standard; }

// Starts a program (found on PATH when its name has no "/") with the
// standard descriptors given. Fails when it cannot be started: the child
// reports a failed exec through a pipe that a successful exec closes.
pid_t startProgram(const std::vector<std::string>& arguments, StandardDescriptors standard) {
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
        if (putInPlace(standard.input, 0) && putInPlace(standard.output, 1) &&
            putInPlace(standard.error, 2)) {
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

// The user's interactive shell: $COMSPEC, else $SHELL, else /bin/sh. With
// the session on a terminal of its own, the shell talks to that terminal:
// its output, and its prompts and errors where standard error is no
// terminal either.
void runInteractiveShell() {
    std::string interpreter = setting("COMSPEC");
    if (interpreter.empty()) {
        interpreter = setting("SHELL");
    }
    if (interpreter.empty()) {
        interpreter = "/bin/sh";
    }
    StandardDescriptors standard;
    standard.output = sessionTerminal();
    standard.error = isatty(2) == 1 ? -1 : standard.output;
    waitForChild(startProgram({interpreter}, standard));
}

// The user's pager, read from a pipe and writing to output: $PAGER as the
// shell command it is meant to be (the user's own setting, as git runs it),
// else more.
pid_t startPager(int input, int output) {
    const std::string pager = setting("PAGER");
    const StandardDescriptors standard{input, output == 1 ? -1 : output, -1};
    if (pager.empty()) {
        return startProgram({"more"}, standard);
    }
    return startProgram({"/bin/sh", "-c", pager}, standard);
}

// A command line the program built, carried out without a shell.
void runCommandLine(const Text& commandLine, const std::string& typedName) {
    const std::vector<CommandStage> stages =
        splitCommandLine(std::string_view(commandLine).substr(0, COMMAND_LINE_LIMIT));
    CommandOutput output = runFirstCommand(stages, typedName);
    const int out = commandOutput();
    if (!output.message.empty()) {
        (void)writeAllTo(out, systemFromCp437(output.message) + "\n");
        return;
    }
    int pipeEnds[2];
    if (stages.size() < 2 || isatty(out) != 1 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        writeCommandOutput(output, out);
        return;
    }
    OwnedDescriptor pagerInput(pipeEnds[0]), toPager(pipeEnds[1]);
    pid_t pager = -1;
    if (!stepCompleted([&] { pager = startPager(pagerInput.get(), out); })) {
        writeCommandOutput(output, out);  // no pager to be had: show it unpaged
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
