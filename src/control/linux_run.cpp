#include "linux_run.h"

#include <fcntl.h>

#include <optional>

#include "environment.h"
#include "error_policy.h"
#include "file_replace.h"
#include "files.h"
#include "linux_command_line.h"
#include "linux_passwords.h"
#include "linux_usage.h"
#include "pass_runner.h"
#include "path_files.h"
#include "progress_line.h"
#include "screen.h"
#include "terminal.h"

namespace quolt {
namespace {

constexpr int SOURCE_FILE = 1;
constexpr int DESTINATION_FILE = 2;
constexpr int JOB_FAILED_STATUS = 1;

constexpr const char* NOT_REPLACED = "the file could not be replaced and is unchanged";

void tellProblem(const std::string& problem) { reportSystemLine("quolt: " + problem); }

// What one FILE's job does with its result.
struct Outcome {
    bool done = false;
    std::string reason;  // why not, when not done
};

// Where a job's result goes: a pending file beside its destination, or
// standard output.
struct JobOutput {
    std::optional<PendingOutput> pending;
    std::string destination;  // the name the result takes; "" for standard output
};

JobOutput openJobOutput(const LinuxCommand& command, const std::string& file) {
    JobOutput output;
    if (command.toStandardOutput) {
        adoptDescriptor(DESTINATION_FILE, fcntl(1, F_DUPFD_CLOEXEC, 3), true);
        return output;
    }
    output.destination = command.hasOutput ? command.output : file;
    if (command.hasOutput && !command.force && pathExists(output.destination)) {
        PathFailure exists;
        exists.reason = "the output " + output.destination + " exists (--force replaces it)";
        throw exists;
    }
    if (!command.hasOutput) {
        requireReplaceableFile(file);
    }
    output.pending = createOutputBeside(output.destination);
    adoptDescriptor(DESTINATION_FILE, output.pending->descriptor.release(), true);
    return output;
}

// The result takes its place: over the file itself, or at -o's name.
void placeResult(const LinuxCommand& command, const std::string& file, const JobOutput& output) {
    if (!output.pending) {
        return;
    }
    if (command.hasOutput) {
        placeOutput(output.pending->path, output.destination, command.force);
    } else if (!stepCompleted([&] { replaceFileAtPath(file, output.pending->path); })) {
        PathFailure failure;
        failure.reason = NOT_REPLACED;
        throw failure;
    }
    setInterruptCleanupPath("");
}

Outcome transformOneFile(const LinuxCommand& command, const RunPasswords& passwords,
                         const std::string& file) {
    Outcome outcome;
    JobOutput output;
    try {
        InputFile input = file == "-" ? standardInputAsFile() : openInputFile(file);
        const int64_t length = input.length;
        adoptDescriptor(SOURCE_FILE, input.descriptor.release(), false);
        output = openJobOutput(command, file);
        const Direction direction =
            command.operation == Operation::Scramble ? Direction::Scramble : Direction::Unscramble;
        const char* failure =
            transformBlocks(direction, passwords.first,
                            command.twoPasswords ? &passwords.second : nullptr, length, false);
        closeFile(DESTINATION_FILE);
        closeFile(SOURCE_FILE);
        if (failure != nullptr) {
            PathFailure stopped;
            stopped.reason = failure;
            throw stopped;
        }
        placeResult(command, file, output);
        outcome.done = true;
    } catch (const PathFailure& failure) {
        outcome.reason = failure.reason;
    } catch (const OperationFailure&) {
        outcome.reason = "the job could not be done";
    }
    closeAllFiles();
    if (!outcome.done && output.pending) {
        discardOutput(output.pending->path);
    }
    return outcome;
}

std::string doneText(const LinuxCommand& command) {
    std::string text = command.operation == Operation::Scramble ? "scrambled" : "unscrambled";
    if (command.hasOutput) {
        text += " into " + command.output;
    } else if (command.toStandardOutput) {
        text += " to standard output";
    }
    return text;
}

int runOperation(const LinuxCommand& command) {
    if (command.toStandardOutput && !command.force && standardOutputIsTerminal()) {
        tellProblem("will not write the result to a terminal (--force writes it)");
        return JOB_FAILED_STATUS;
    }
    const RunPasswords passwords = obtainPasswords(command);
    if (!passwords.problem.empty()) {
        tellProblem(passwords.problem);
        return JOB_FAILED_STATUS;
    }
    setProgressWanted(!command.quiet);
    int status = 0;
    for (const std::string& file : command.files) {
        const std::string shown = file == "-" ? "standard input" : file;
        const Outcome outcome = transformOneFile(command, passwords, file);
        if (!outcome.done) {
            tellProblem(shown + ": " + outcome.reason);
            status = JOB_FAILED_STATUS;
        } else if (command.verbose) {
            tellProblem(shown + ": " + doneText(command));
        }
    }
    return status;
}

}  // namespace

int runLinuxCommandLine(const std::vector<std::string>& arguments) {
    const LinuxCommand command = parseLinuxCommandLine(arguments);
    switch (command.request) {
        case LinuxRequest::Help: return writeStandardOutput(linuxUsagePage()) ? 0 : 1;
        case LinuxRequest::Version: return writeStandardOutput(linuxVersionText()) ? 0 : 1;
        case LinuxRequest::UsageError:
            reportSystemLine(usageErrorText(command.problem));
            return USAGE_ERROR_STATUS;
        case LinuxRequest::Run: break;
    }
    // The signal handlers and the file limits of every run; standard output
    // carries no console here, only a result (-c).
    startPlatform();
    setConsoleOutput(ConsoleOutput::ModelOnly, 1, false);
    const int status = runOperation(command);
    stopConsole();
    return status;
}

}  // namespace quolt
