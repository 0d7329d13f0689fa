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
#include "files.h"
#include "job_messages.h"
#include "job_output.h"
#include "job_source.h"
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
void openJobOutput(const LinuxCommand& command, const std::string& file, const TreeEntry* found) {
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
    const std::optional<struct stat> held = walked ? heldSourceStatus() : std::nullopt;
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
            openOutputBesideEntry(DESTINATION_FILE, found->directory->get(), found->entry);
        } else {
            openOutputBeside(DESTINATION_FILE, spelling);
        }
    };
    if (const auto refused = failureOf(open)) {
        // A failure that carries no errno left the system's own behind.
        const int error = refused->error != 0 ? refused->error : errno;
        stopJob("cannot create a file beside " + quotedName(destination) +
                (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

// The complete result takes its place.
void placeResult(const LinuxCommand& command, const std::string& file) {
    if (command.toStandardOutput) {
        return;
    }
    const std::string destination = command.hasOutput ? command.output : file;
    const bool keepExisting = command.hasOutput && !command.force;
    const Placement placed =
        placeJobOutput(systemPathSpelling(destination), DESTINATION_COPY_INTERRUPTED,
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
InputFile openAndHoldInput(const std::string& file, SourceUse use, bool fifo,
                           const TreeEntry* found, const LinuxReporter& report) {
    if (file == "-") {
        return standardInputAsFile();
    }
    if (fifo) {
        return openInputFile(file);  // read once, into a copy: nothing to hold
    }
    bool told = false;
    for (;;) {
        InputFile input = found != nullptr ? openFoundFile(*found) : openInputFile(file, false);
        const SourceHold hold = found != nullptr
                                    ? holdJobSourceAt(input.descriptor.get(),
                                                      found->directory->get(), found->entry, use)
                                    : holdJobSource(input.descriptor.get(), file, use);
        if (hold == SourceHold::Held) {
            readAsStreamWhenSizeUnknown(input, heldSourceStatus()->st_size);
            return input;
        }
        input.descriptor.reset();
        if (hold == SourceHold::Busy) {
            if (!told) {
                report.notice(file, "waiting for another Quolt job to finish with it");
                told = true;
            }
            waitForJobSource();
        }
    }
}

// Why an unscrambled result is not written, or "": it reads as a wrong
// key's result (a wrong password or a slip of the right one). What is too
// weak to judge is written.
std::string wrongResultReason(std::string_view start, int64_t fileLength,
                              const RunPasswords& passwords, bool twoPasswords) {
    std::vector<int> lengths{static_cast<int>(passwords.first.size())};
    if (twoPasswords) {
        lengths.push_back(static_cast<int>(passwords.second.size()));
    }
    const ResultJudgement judgement = judgeResult(start, fileLength, lengths);
    if (judgement.verdict != ResultVerdict::NotOriginal) {
        return "";
    }
    return WRONG_RESULT_START + judgement.why + WRONG_RESULT_END;
}

}  // namespace

std::string transformOneFile(const LinuxCommand& command, const RunPasswords& passwords,
                             const std::string& file, ResultCheck check,
                             std::optional<bool> namedFifo, const TreeEntry* found) {
    // A FIFO's bytes can be read once and never replaced.
    const bool inPlace = !command.hasOutput && !command.toStandardOutput;
    const bool fifo = found == nullptr && file != "-" && (namedFifo ? *namedFifo : namesFifo(file));
    if (inPlace && fifo) {
        return "a FIFO cannot be replaced in place (--output or --stdout takes its result)";
    }
    InputFile input;
    const SourceUse use =
        command.hasOutput || command.toStandardOutput ? SourceUse::Read : SourceUse::Replace;
    std::string reason = failureReason(
        [&] { input = openAndHoldInput(file, use, fifo, found, LinuxReporter(command)); },
        "cannot be opened");
    if (reason.empty()) {
        reason = failureReason(
            [&] {
                adoptInputDescriptor(SOURCE_FILE, input.descriptor.release(), input.privateCopy);
                openJobOutput(command, file, found);
            },
            "the output cannot be created");
    }
    if (reason.empty()) {
        const Direction direction =
            command.operation == Operation::Scramble ? Direction::Scramble : Direction::Unscramble;
        // A result that replaces a file or goes to -o is judged; one for
        // standard output is the reader's to judge.
        const bool judged = check == ResultCheck::Checked &&
                            command.operation == Operation::Unscramble && !command.noCheck &&
                            !command.toStandardOutput;
        std::string resultStart;
        const char* failure = transformBlocks(direction, passwords.first,
                                              command.twoPasswords ? &passwords.second : nullptr,
                                              input.length, false, judged ? &resultStart : nullptr);
        closeFile(DESTINATION_FILE);
        closeFile(SOURCE_FILE);
        reason = failure != nullptr ? failure : "";
        if (failure != nullptr && command.toStandardOutput &&
            std::string_view(failure) == writeFailure(EPIPE) && !ignoredAtStart(SIGPIPE)) {
            // The reader of the result has gone: the run ends as cat's does,
            // without a word (with SIGPIPE ignored, cat says so and fails).
            closeAllFiles();
            discardJobOutput();
            stopConsole();
            endBySignal(SIGPIPE);
        }
        if (reason.empty() && command.toStandardOutput && !jobSourceUnchanged()) {
            reason = SOURCE_CHANGED;
        }
        if (reason.empty() && judged) {
            reason = wrongResultReason(resultStart, input.length, passwords, command.twoPasswords);
        }
    }
    if (reason.empty()) {
        reason = failureReason([&] { placeResult(command, file); }, "the result cannot be placed");
    }
    closeAllFiles();
    discardJobOutput();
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
    int status = files.size() < command.files.size() ? JOB_FAILED_STATUS : 0;
    // Every file done, under the name it was done by: another name for one
    // of them (a link, the name again) is not done a second time.
    DoneFiles done;
    const auto tellOutcome = [&](const std::string& file, const std::string& reason) {
        if (!reason.empty()) {
            report.problem(file, reason);
            status = JOB_FAILED_STATUS;
        } else if (command.verbose) {
            report.notice(file, doneText(command));
        }
    };
    const auto doOnce = [&](const std::string& file, const TreeEntry* found) {
        const auto atHand = [&] {
            return found != nullptr ? fileAtHandAt(found->directory->get(), found->entry)
                                    : fileAtHand(file);
        };
        std::optional<FileAtHand> before = file == "-" ? std::nullopt : atHand();
        if (const std::optional<std::string> same = before ? done.doneAs(*before) : std::nullopt) {
            report.notice(file, "the same file as " + quotedName(*same) + ", done once");
            return;
        }
        const std::string reason = transformOneFile(command, passwords, file, ResultCheck::Checked,
                                                    before && before->fifo, found);
        if (reason.empty() && before) {
            done.add(std::move(*before), atHand(), file);
        }
        tellOutcome(file, reason);
    };
    for (const std::string& file : files) {
        if (!command.recursive || file == "-" || !namesDirectory(file)) {
            doOnce(file, nullptr);
            continue;
        }
        walkRegularFiles(file, [&](const TreeEntry& entry) {
            if (!entry.problem.empty()) {
                tellOutcome(entry.path, entry.problem);
            } else {
                doOnce(entry.path, &entry);
            }
        });
    }
    return status;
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
