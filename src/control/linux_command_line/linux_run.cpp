#include "linux_run.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "done_files.h"
#include "environment.h"
#include "error_policy.h"
#include "file_job.h"
#include "files.h"
#include "job_messages.h"
#include "job_pipeline.h"
#include "link_rules.h"
#include "linux_command_line.h"
#include "linux_passwords.h"
#include "linux_plan.h"
#include "linux_recover.h"
#include "linux_report.h"
#include "linux_usage.h"
#include "name_resolution.h"
#include "pass_runner.h"
#include "password_text.h"
#include "path_files.h"
#include "progress_line.h"
#include "quoted_name.h"
#include "result_judgement.h"
#include "screen.h"
#include "signals.h"
#include "terminal.h"
#include "tree_walk.h"

namespace quolt {
namespace {

constexpr int SOURCE_FILE = 1;
constexpr int DESTINATION_FILE = 2;
constexpr int JOB_FAILED_STATUS = 1;
// The judgement's reason stands between these.
constexpr const char* WRONG_RESULT_START = "the result does not look like an original file (";
constexpr const char* WRONG_RESULT_END =
    "): wrong password? (--no-check writes it; quolt --recover may find the password)";

[[noreturn]] void stopJob(std::string reason) {
    PathFailure failure;
    failure.reason = std::move(reason);
    throw failure;
}

// The usage page or the version; a write that fails is told, as coreutils
// tells it.
int answerOnStandardOutput(const std::string& text) {
    if (writeStandardOutput(text)) {
        return 0;
    }
    LinuxReporter{}.problem(std::string("write error: ") + std::strerror(errno));
    return JOB_FAILED_STATUS;
}

// Opens where the result goes: standard output, or a new file beside its
// destination (the file itself, or -o's name) that takes the destination's
// place once it is complete, as every job's output does.
void openJobOutput(FileJob& job, const LinuxCommand& command, const std::string& file,
                   const TreeEntry* found) {
    if (command.toStandardOutput) {
        adoptOutputDescriptor(DESTINATION_FILE, ownCopyOf(1));
        return;
    }
    const std::string destination = command.hasOutput ? command.output : file;
    const std::string shown = "the output " + quotedName(destination);
    const Spelling spelling = systemPathSpelling(destination);
    // A file replaced in place is the source held since it was opened,
    // which its name carried then (a regular file), and the links on its
    // path were judged as it was opened, refused or not found then: looking
    // again would tell the same.
    const bool walked = !command.hasOutput && file != "-";
    const std::optional<struct stat> held = walked ? job.source().status() : std::nullopt;
    const FileKind kind = held ? FileKind::Regular : fileKindOf(spelling);
    if (command.hasOutput && kind != FileKind::Missing && !command.force) {
        stopJob(shown + " exists (--force replaces it)");
    }
    const LinkVerdict links = walked ? LinkVerdict::Followable : walkLinks(destination).verdict;
    if (links == LinkVerdict::Refused) {
        stopJob(shown +
                " is reached through another user's symbolic link in a shared sticky directory: "
                "not followed");
    }
    if (links == LinkVerdict::Dangling && !command.force) {
        stopJob(shown + " is a symbolic link to nothing (--force writes through it)");
    }
    if (kind == FileKind::Other) {
        stopJob(shown + " is not a regular file");
    }
    const auto readOnly = [&] {
        return held ? (held->st_mode & S_IWUSR) == 0 : isReadOnlyFile(spelling);
    };
    if (kind == FileKind::Regular && guardHolds(readOnly)) {
        stopJob(command.hasOutput ? shown + " is read-only" : "the file is read-only");
    }
    const auto mayWrite = [&] {
        return found != nullptr
                   ? mayWriteInPlaceAt(found->directory->get(), found->entry, AT_SYMLINK_NOFOLLOW)
                   : mayWriteInPlace(spelling);
    };
    if (kind == FileKind::Regular && !jumpTaken(mayWrite)) {
        stopJob(command.hasOutput ? shown + " may not be written" : "the file may not be written");
    }
    // A file a walk found takes its result in the directory it was found in.
    const auto open = [&] {
        if (found != nullptr) {
            job.openOutputBesideEntry(DESTINATION_FILE, found->directory->get(), found->entry);
        } else {
            job.openOutputBeside(DESTINATION_FILE, spelling);
        }
    };
    if (const auto refused = failureOf(open)) {
        const int error = refused->error;
        stopJob("cannot create a file beside " + quotedName(destination) +
                (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

// The complete result takes its place.
void placeResult(FileJob& job, const LinuxCommand& command, const std::string& file) {
    if (command.toStandardOutput) {
        return;
    }
    const std::string destination = command.hasOutput ? command.output : file;
    const bool keepExisting = command.hasOutput && !command.force;
    const Placement placed =
        job.placeOutput(systemPathSpelling(destination), DESTINATION_COPY_INTERRUPTED,
                        keepExisting ? ExistingTarget::Keep : ExistingTarget::Replace,
                        command.hasOutput ? TargetRole::Destination : TargetRole::Source);
    if (placed == Placement::SourceChanged) {
        stopJob(SOURCE_CHANGED);
    }
    if (placed == Placement::TargetUnchanged && keepExisting &&
        fileKindOf(systemPathSpelling(destination)) != FileKind::Missing) {
        stopJob("the output " + quotedName(destination) + " exists (--force replaces it)");
    }
    if (placed == Placement::TargetUnchanged) {
        stopJob(command.hasOutput ? "the output could not be replaced and is unchanged"
                                  : "the file could not be replaced and is unchanged");
    }
    if (placed == Placement::TargetPartlyWritten) {
        stopJob(DESTINATION_PARTLY_WRITTEN);
    }
}

// Opens FILE and holds it for the job, waiting while another job works on
// it (after a notice), then opening it afresh. fifo tells whether FILE
// named a FIFO when the job began; found, when a walk found it, where.
InputFile openAndHoldInput(FileJob& job, const std::string& file, SourceUse use, bool fifo,
                           const TreeEntry* found, const LinuxReporter& report) {
    if (file == "-") {
        return standardInputAsFile();
    }
    if (fifo) {
        return openInputFile(file);  // read once, into a copy: nothing to hold
    }
    InputFile input;
    SourceOpening opening;
    opening.openAndHold = [&](FileJob& holding) {
        input = found != nullptr ? openFoundFile(*found) : openInputFile(file, false);
        HeldSource& source = holding.source();
        return found != nullptr ? source.holdAt(input.descriptor.get(), found->directory->get(),
                                                found->entry, use)
                                : source.hold(input.descriptor.get(), file, use);
    };
    opening.letGo = [&] { input.descriptor.reset(); };
    opening.tellWaiting = [&] {
        report.notice(file, "waiting for another Quolt job to finish with it");
    };
    (void)holdTakingTurns(job, opening);
    readAsStreamWhenSizeUnknown(input, job.source().status()->st_size);
    return input;
}

// Why an unscrambled result is not written, or "": it reads as a wrong
// key's result (a wrong password or a slip of the right one). What is too
// weak to judge is written, with a notice.
std::string wrongResultReason(std::string_view start, int64_t fileLength,
                              const RunPasswords& passwords, const LinuxReporter& report,
                              const std::string& file, bool twoPasswords) {
    std::vector<int> lengths{static_cast<int>(passwords.first.size())};
    if (twoPasswords) {
        lengths.push_back(static_cast<int>(passwords.second.size()));
    }
    const ResultJudgement judgement = judgeResult(start, fileLength, lengths);
    if (judgement.verdict == ResultVerdict::TooWeak && !start.empty()) {
        // Let through, and said so: the guard cannot vouch for it.
        report.notice(file, "the result is written unchecked: " + judgement.why);
    }
    if (judgement.verdict != ResultVerdict::NotOriginal) {
        return "";
    }
    return WRONG_RESULT_START + judgement.why + WRONG_RESULT_END;
}

// The guard a result of the command passes before it takes its place, or
// none: a result that replaces a file or goes to -o is judged (unless
// --no-check); one for standard output is the reader's to judge.
ResultGuard guardFor(const LinuxCommand& command, const RunPasswords& passwords,
                     const std::string& file, ResultCheck check) {
    const bool judged = check == ResultCheck::Checked &&
                        command.operation == Operation::Unscramble && !command.noCheck &&
                        !command.toStandardOutput;
    if (!judged) {
        return ResultGuard{};
    }
    return [&command, &passwords, &file](std::string_view resultStart, int64_t length) {
        return wrongResultReason(resultStart, length, passwords, LinuxReporter(command), file,
                                 command.twoPasswords);
    };
}

// The reader of the result has gone: the run ends as cat's does, without a
// word (with SIGPIPE ignored, cat says so and fails).
bool readerHasGone(const LinuxCommand& command, const char* failure) {
    return failure != nullptr && command.toStandardOutput &&
           std::string_view(failure) == writeFailure(EPIPE) && !ignoredAtStart(SIGPIPE);
}

[[noreturn]] void endAsReaderWent(FileJob& job) {
    closeAllFiles();
    job.discardOutput();
    stopConsole();
    endBySignal(SIGPIPE);
}

// The steps of the job on FILE (fifo: whether it names a FIFO; found: where
// a walk found it), its source opened into input.
JobSteps fileJobSteps(const LinuxCommand& command, const std::string& file, bool fifo,
                      const TreeEntry* found, InputFile& input) {
    const SourceUse use =
        command.hasOutput || command.toStandardOutput ? SourceUse::Read : SourceUse::Replace;
    JobSteps steps;
    steps.openSource = [&command, &file, &input, use, fifo, found](FileJob& job) {
        return failureReason(
            [&] { input = openAndHoldInput(job, file, use, fifo, found, LinuxReporter(command)); },
            "cannot be opened");
    };
    steps.openOutput = [&command, &file, &input, found](FileJob& job) {
        return failureReason(
            [&] {
                adoptInputDescriptor(SOURCE_FILE, input.descriptor.release(), input.privateCopy);
                openJobOutput(job, command, file, found);
            },
            "the output cannot be created");
    };
    steps.sourceLength = [&input](int64_t& length) {
        length = input.length;
        return std::string{};
    };
    steps.checkJob = [&command](FileJob& job, const char* failure) -> std::string {
        if (readerHasGone(command, failure)) {
            endAsReaderWent(job);
        }
        if (failure != nullptr) {
            return failure;
        }
        return command.toStandardOutput && !job.source().unchanged() ? SOURCE_CHANGED : "";
    };
    steps.place = [&command, &file](FileJob& job) {
        return failureReason([&] { placeResult(job, command, file); },
                             "the result cannot be placed");
    };
    return steps;
}

}  // namespace

std::string transformOneFile(const LinuxCommand& command, const RunPasswords& passwords,
                             const std::string& file, ResultCheck check,
                             std::optional<bool> namedFifo, const TreeEntry* found,
                             SpareBlocks* runSpares) {
    // A FIFO's bytes can be read once and never replaced.
    const bool inPlace = !command.hasOutput && !command.toStandardOutput;
    const bool fifo = found == nullptr && file != "-" && (namedFifo ? *namedFifo : namesFifo(file));
    if (inPlace && fifo) {
        return "a FIFO cannot be replaced in place (--output or --stdout takes its result)";
    }
    JobRequest request;
    request.direction =
        command.operation == Operation::Scramble ? Direction::Scramble : Direction::Unscramble;
    request.password1 = &passwords.first;
    request.password2 = command.twoPasswords ? &passwords.second : nullptr;
    request.guard = guardFor(command, passwords, file, check);
    SpareBlocks ownSpares;
    FileJob job;
    InputFile input;
    const std::string reason =
        runJobPipeline(job, request, fileJobSteps(command, file, fifo, found, input),
                       runSpares != nullptr ? *runSpares : ownSpares);
    closeAllFiles();
    return reason;
}

namespace {

std::string doneText(const LinuxCommand& command) {
    std::string text = command.operation == Operation::Scramble ? "scrambled" : "unscrambled";
    if (command.hasOutput) {
        text += " into " + quotedName(command.output);
    } else if (command.toStandardOutput) {
        text += " to standard output";
    }
    return text;
}

// What a run of the operation keeps from one FILE to the next.
struct OperationRun {
    const LinuxCommand& command;
    const LinuxReporter& report;
    const RunPasswords& passwords;
    // Every file done, under the name it was done by: another name for one
    // of them (a link, the name again) is not done a second time.
    DoneFiles done;
    SpareBlocks spares;  // the block buffers, allocated once for the run
    int status = 0;
};

void tellOutcome(OperationRun& run, const std::string& file, const std::string& reason) {
    if (!reason.empty()) {
        run.report.problem(file, reason);
        run.status = JOB_FAILED_STATUS;
    } else if (run.command.verbose) {
        run.report.notice(file, doneText(run.command));
    }
}

// Does FILE (found: where a walk found it), unless it was done already
// under another name.
void doOnce(OperationRun& run, const std::string& file, const TreeEntry* found) {
    const auto atHand = [&] {
        return found != nullptr ? fileAtHandAt(found->directory->get(), found->entry)
                                : fileAtHand(file);
    };
    std::optional<FileAtHand> before = file == "-" ? std::nullopt : atHand();
    if (const std::optional<std::string> same = before ? run.done.doneAs(*before) : std::nullopt) {
        run.report.notice(file, "the same file as " + quotedName(*same) + ", done once");
        return;
    }
    const std::string reason =
        transformOneFile(run.command, run.passwords, file, ResultCheck::Checked,
                         before && before->fifo, found, &run.spares);
    if (reason.empty() && before) {
        run.done.add(std::move(*before), atHand(), file);
    }
    tellOutcome(run, file, reason);
}

// Does one FILE operand: the file, or with -r every regular file under it.
void doOperand(OperationRun& run, const std::string& file) {
    if (!run.command.recursive || file == "-" || !namesDirectory(file)) {
        doOnce(run, file, nullptr);
        return;
    }
    walkRegularFiles(file, [&](const TreeEntry& entry) {
        if (!entry.problem.empty()) {
            tellOutcome(run, entry.path, entry.problem);
        } else {
            doOnce(run, entry.path, &entry);
        }
    });
}

int runOperation(const LinuxCommand& command) {
    const LinuxReporter report(command);
    if (command.toStandardOutput && !command.force && standardOutputIsTerminal()) {
        report.problem("will not write the result to a terminal (--force writes it)");
        return JOB_FAILED_STATUS;
    }
    const std::vector<std::string> files = plannedFiles(command, report);
    if (files.empty()) {
        return JOB_FAILED_STATUS;
    }
    const RunPasswords passwords = obtainPasswords(command);
    if (!passwords.problem.empty()) {
        report.problem(passwords.problem);
        return JOB_FAILED_STATUS;
    }
    if (passwords.cut) {
        report.noticeLine(PASSWORD_CUT_NOTICE);
    }
    setProgressWanted(!command.quiet);
    OperationRun run{command, report, passwords, {}, {}, 0};
    run.status = files.size() < command.files.size() ? JOB_FAILED_STATUS : 0;
    for (const std::string& file : files) {
        doOperand(run, file);
    }
    return run.status;
}

}  // namespace

int runLinuxCommandLine(const std::vector<std::string>& arguments) {
    const LinuxCommand command = parseLinuxCommandLine(arguments);
    switch (command.request) {
        case LinuxRequest::Help: return answerOnStandardOutput(linuxUsagePage());
        case LinuxRequest::Version: return answerOnStandardOutput(linuxVersionText());
        case LinuxRequest::UsageError:
            reportSystemLine(usageErrorText(command.problem));
            return USAGE_ERROR_STATUS;
        case LinuxRequest::Run: break;
    }
    // What was not open at start cannot be told apart later from the
    // descriptors opened on /dev/null in its place.
    if (command.toStandardOutput && !descriptorIsOpen(1)) {
        LinuxReporter{}.problem("standard output is closed");
        return JOB_FAILED_STATUS;
    }
    if (command.passwordSource == PasswordSource::Descriptor &&
        !descriptorIsOpen(command.passwordDescriptor)) {
        LinuxReporter{}.problem("descriptor " + std::to_string(command.passwordDescriptor) +
                                " is not open");
        return JOB_FAILED_STATUS;
    }
    // The signal handlers and the file limits of every run; standard output
    // carries no console here, only a result (-c).
    startPlatform();
    setConsoleOutput(ConsoleOutput::ModelOnly, 1, ColourDepth::None);
    const int status =
        command.operation == Operation::Recover ? runRecovery(command) : runOperation(command);
    stopConsole();
    return status;
}

}  // namespace quolt
