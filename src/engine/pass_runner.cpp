#include "pass_runner.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "environment.h"
#include "error_policy.h"
#include "file_job.h"
#include "files.h"
#include "job_messages.h"
#include "job_pipeline.h"
#include "job_setup.h"
#include "key_schedule.h"
#include "keyboard.h"
#include "link_rules.h"
#include "name_resolution.h"
#include "program_state.h"
#include "progress_line.h"
#include "read_ahead.h"
#include "screen.h"
#include "terminal.h"
#include "text.h"
#include "transform.h"

namespace quolt {
namespace {

constexpr int SOURCE_FILE = 1;
constexpr int DESTINATION_FILE = 2;
constexpr int HEADING_COLOUR = 10;

// The shift tables of one pass: one per password.
struct PassShifts {
    ShiftTable first;                  // from password1
    std::optional<ShiftTable> second;  // from password2, double pass only
};

PassShifts deriveShifts(Direction direction, const Text& password1, const Text* password2,
                        int64_t length) {
    PassShifts shifts{makeShiftTable(deriveKeySchedule(password1, length), direction), {}};
    if (password2 != nullptr) {
        shifts.second = makeShiftTable(deriveKeySchedule(*password2, length), direction);
    }
    return shifts;
}

// The filter the source's bytes pass through on their way in: the shifts of
// the pass (the context) at the bytes' 0-based offsets in the file (at).
void shiftBlock(const unsigned char* from, unsigned char* to, std::size_t count, std::size_t at,
                const void* context) {
    const auto& shifts = *static_cast<const PassShifts*>(context);
    const auto offset = static_cast<int64_t>(at);
    if (shifts.second) {
        applyShifts(from, to, count, offset, shifts.first, *shifts.second);
    } else {
        applyShifts(from, to, count, offset, shifts.first);
    }
}

// An overwrite goes through the temporary file; a destination the user named
// so is a destination like any other.
bool toTempFile() { return programState.tempPending == 1; }

// Claims the temporary file (its system path) as the destination, waiting
// while another job holds it. Returns the reason of a failure, else nullptr.
const char* claimTempFile(FileJob& job, const Spelling& tempFile) {
    bool told = false;
    for (;;) {
        TempFileClaim claimed = TempFileClaim::Busy;
        if (!stepCompleted([&] {
                claimed = job.openTempFileOutput(DESTINATION_FILE, tempFile,
                                                 openBitsOf(sourceSpelling()));
            })) {
            return CANNOT_CREATE_DESTINATION;
        }
        if (claimed == TempFileClaim::HoldsResult) {
            return TEMP_FILE_HOLDS_RESULT;
        }
        if (claimed == TempFileClaim::HoldsUnmarked) {
            return TEMP_FILE_HOLDS_UNMARKED;
        }
        if (claimed == TempFileClaim::Claimed) {
            return nullptr;
        }
        if (!told) {
            tellJobNotice(WAITING_FOR_TEMP_FILE);
            told = true;
        }
        runStep([&] { waitForTempFile(tempFile); });
    }
}

// Opens a new file beside a named destination, which must be a regular
// file this run may write, or none, reached through no link that leads to
// nothing or that the link rule refuses. Returns the reason of a failure, else
// nullptr.
const char* openBesideDestination(FileJob& job) {
    const Spelling dest = destSpelling();
    const LinkVerdict links = walkLinks(dest).verdict;
    if (links == LinkVerdict::Refused) {
        return DESTINATION_LINK_REFUSED;
    }
    if (links == LinkVerdict::Dangling) {
        return DESTINATION_DANGLING_LINK;
    }
    const FileKind kind = fileKindOf(dest);
    if (kind == FileKind::Other) {
        return DESTINATION_NOT_REGULAR;
    }
    if (kind == FileKind::Regular &&
        guardHolds([&] { return isReadOnlyFile(dest) || !mayWriteInPlace(dest); })) {
        return DESTINATION_NOT_WRITABLE;
    }
    if (!stepCompleted([&] { job.openOutputBeside(DESTINATION_FILE, dest); })) {
        return CANNOT_CREATE_DESTINATION;
    }
    return nullptr;
}

// Opens the source and holds it for the job, after the temporary file (its
// system path) when that is the destination: the locks in that order, and a
// job that must wait for its source lets go of the temporary file first, so
// that no two jobs wait for each other. Returns the reason of a failure,
// else nullptr.
const char* openAndHoldSource(FileJob& job, const Spelling& tempFile) {
    SourceOpening opening;
    const char* claimRefused = nullptr;
    if (toTempFile()) {
        opening.claimFirst = [&](FileJob& claiming) -> std::string {
            claimRefused = claimTempFile(claiming, tempFile);
            return claimRefused != nullptr ? claimRefused : "";
        };
    }
    opening.openAndHold = [](FileJob& holding) {
        openSourceFile(SOURCE_FILE, sourceSpelling());
        return holding.source().hold(fileDescriptor(SOURCE_FILE), sourceSpelling(),
                                     toTempFile() ? SourceUse::Replace : SourceUse::Read);
    };
    opening.letGo = [] {
        closeFile(SOURCE_FILE);
        closeFile(DESTINATION_FILE);
    };
    opening.tellWaiting = [] { tellJobNotice(WAITING_FOR_SOURCE); };
    std::string reason;
    if (!stepCompleted([&] { reason = holdTakingTurns(job, opening); })) {
        return CANNOT_OPEN_SOURCE;
    }
    return reason.empty() ? nullptr : claimRefused;
}

// Opens the source, held, as the menu and the old command line name it.
// Returns the reason of a failure, else nullptr.
const char* openNamedSource(FileJob& job) {
    const ProgramState& state = programState;
    if (walkLinks(sourceSpelling()).verdict == LinkVerdict::Refused) {
        return SOURCE_LINK_REFUSED;
    }
    // The temporary file's name is looked up once: the check against the
    // source and the claim are about the same file.
    Spelling tempFile;
    if (toTempFile() &&
        !stepCompleted([&] { tempFile = systemPathSpelling(resolveName(state.destName)); })) {
        return CANNOT_CREATE_DESTINATION;
    }
    // The temporary file is made afresh, and that would empty a source of
    // the same name before it is read.
    if (toTempFile() && jumpTaken([&] { return sameFile(sourceSpelling(), tempFile); })) {
        return SOURCE_IS_TEMP_FILE;
    }
    const char* failure = openAndHoldSource(job, tempFile);
    if (failure == nullptr &&
        !stepCompleted([] { readSourceAsStreamWhenSizeUnknown(SOURCE_FILE); })) {
        failure = READ_FAILED;
    }
    return failure;
}

// A complete result of an overwrite waits for the replace step, unless the
// source may not be written in place: then it stays in the temporary file.
const char* keepOrSetAsideResult(FileJob& job) {
    ProgramState& state = programState;
    const Spelling source = sourceSpelling();
    const char* refusal = nullptr;
    if (jumpTaken([&] { return isReadOnlyFile(source); })) {
        refusal = SOURCE_READ_ONLY;
    } else if (!jumpTaken([&] { return mayWriteInPlace(source); })) {
        refusal = SOURCE_NOT_WRITABLE;
    }
    if (refusal != nullptr) {
        job.setOutputAside();
        state.tempPending = 0;
    }
    return refusal;
}

// A complete result for a named destination takes its place now.
const char* placeDestination(FileJob& job) {
    switch (job.placeOutput(destSpelling(), DESTINATION_COPY_INTERRUPTED)) {
        case Placement::Done: return nullptr;
        case Placement::SourceChanged: return SOURCE_CHANGED;
        case Placement::TargetUnchanged: return DESTINATION_NOT_REPLACED;
        case Placement::TargetPartlyWritten: return DESTINATION_PARTLY_WRITTEN;
    }
    return nullptr;
}

std::string reasonOf(const char* failure) { return failure != nullptr ? failure : ""; }

// The steps of a job of the menu or the old command line, over the names of
// the record: an overwrite's result waits in the temporary file for the
// replace step, a named destination's takes its place at once.
JobSteps namedJobSteps() {
    JobSteps steps;
    steps.openSource = [](FileJob& job) { return reasonOf(openNamedSource(job)); };
    steps.openOutput = [](FileJob& job) {
        return toTempFile() ? std::string{} : reasonOf(openBesideDestination(job));
    };
    steps.sourceLength = [](int64_t& length) {
        return stepCompleted([&] { length = fileLength(SOURCE_FILE); }) ? std::string{}
                                                                        : READ_FAILED;
    };
    steps.checkJob = [](FileJob& job, const char* failure) -> std::string {
        if (failure != nullptr) {
            return failure;
        }
        // A result in the temporary file counts as complete once it is flushed.
        if (toTempFile()) {
            if (const auto refused = failureOf([&] { job.completeOutput(); })) {
                return writeFailure(refused->error);
            }
        }
        return "";
    };
    steps.place = [](FileJob& job) {
        return reasonOf(toTempFile() ? keepOrSetAsideResult(job) : placeDestination(job));
    };
    return steps;
}

}  // namespace

const char* transformBlocks(Direction direction, const Text& password1, const Text* password2,
                            int64_t length, bool echo, SpareBlocks& spares,
                            std::string* resultStart) {
    const PassShifts shifts = deriveShifts(direction, password1, password2, length);
    // A terminal is sent only what its screen keeps of the echo; the progress
    // line stands after what the row already shows.
    if (echo) {
        holdEcho();
    }
    startProgress(length, echo ? liveScreen().cursorColumn : 1);
    const char* failure = nullptr;
    std::optional<ReadAhead> blocks;
    if (!stepCompleted([&] {
            blocks.emplace(SOURCE_FILE, length, static_cast<std::size_t>(PASS_BLOCK_BYTES),
                           BlockFilter{shiftBlock, &shifts}, spares);
        })) {
        failure = READ_FAILED;
    }
    for (int64_t offset = 0; offset < length && failure == nullptr;) {
        const int64_t wanted = std::min(PASS_BLOCK_BYTES, length - offset);
        std::string_view block;
        std::optional<OperationFailure> refused;
        if (!stepCompleted([&] { block = blocks->next(); }) ||
            static_cast<int64_t>(block.size()) != wanted) {
            failure = READ_FAILED;
        } else if ((refused = failureOf([&] { writeBytes(DESTINATION_FILE, block); }))) {
            failure = writeFailure(refused->error);
        } else {
            if (resultStart != nullptr && offset == 0) {
                resultStart->assign(block);
            }
            if (echo) {
                showGlyphs(block);
            }
            offset += wanted;
            advanceProgress(offset);
        }
    }
    finishProgress();
    if (echo) {
        releaseEcho();
    }
    return failure;
}

bool beginJob(const char* heading, Entry entry) {
    if (entry == Entry::Menu) {
        clearScreen();
        runStep([] { setForeground(HEADING_COLOUR); });
        writeText(heading);
        newLine();
    }
    return setUpJob();
}

void transferFile(Direction direction, bool twoPasswords) {
    ProgramState& state = programState;
    if (state.commandLineMode == 0) {
        clearScreen();
    }
    const auto job = std::make_shared<FileJob>();
    SpareBlocks spares;
    JobRequest request;
    request.direction = direction;
    request.password1 = &state.password1;
    request.password2 = twoPasswords ? &state.password2 : nullptr;
    request.echo = true;
    const std::string failure = runJobPipeline(*job, request, namedJobSteps(), spares);
    closeFile(DESTINATION_FILE);
    closeFile(SOURCE_FILE);
    if (!failure.empty()) {
        job->discardOutput();
        state.tempPending = 0;
        tellJobFailureBeforeKey(failure.c_str());
    }
    // An overwrite keeps its temporary file and its source held until the
    // replace step; every other job's files are let go with it.
    if (job->outputPending()) {
        state.pendingJob = job;
    } else {
        job->releaseOutput();
    }
    if (state.commandLineMode == 0) {
        (void)waitKey();
    }
}

}  // namespace quolt
