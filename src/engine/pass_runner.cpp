#include "pass_runner.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "environment.h"
#include "error_policy.h"
#include "file_job.h"
#include "files.h"
#include "job_messages.h"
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

// The whole source of a pass, from the record's passwords.
const char* copyTransformed(Direction direction, bool twoPasswords, SpareBlocks& spares) {
    const ProgramState& state = programState;
    int64_t length = 0;
    if (!stepCompleted([&] { length = fileLength(SOURCE_FILE); })) {
        return READ_FAILED;
    }
    return transformBlocks(direction, state.password1, twoPasswords ? &state.password2 : nullptr,
                           length, true, spares);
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
// system path) when that is the destination: the locks in that order, and a job that must
// wait for its source lets go of the temporary file first, so that no two
// jobs wait for each other. Returns the reason of a failure, else nullptr.
const char* openAndHoldSource(FileJob& job, const Spelling& tempFile) {
    bool told = false;
    for (;;) {
        const char* failure = toTempFile() ? claimTempFile(job, tempFile) : nullptr;
        if (failure != nullptr) {
            return failure;
        }
        if (!stepCompleted([&] { openSourceFile(SOURCE_FILE, sourceSpelling()); })) {
            return CANNOT_OPEN_SOURCE;
        }
        SourceHold hold = SourceHold::Moved;
        if (!stepCompleted([&] {
                hold = job.source().hold(
                    fileDescriptor(SOURCE_FILE), sourceSpelling(),
                    programState.tempPending == 1 ? SourceUse::Replace : SourceUse::Read);
            })) {
            return CANNOT_OPEN_SOURCE;
        }
        if (hold == SourceHold::Held) {
            return nullptr;
        }
        // Let go of everything, wait while another job works on the file,
        // then open it afresh: the file the name carries now.
        closeFile(SOURCE_FILE);
        closeFile(DESTINATION_FILE);
        if (hold == SourceHold::Busy) {
            job.discardOutput();
            if (!told) {
                tellJobNotice(WAITING_FOR_SOURCE);
                told = true;
            }
            runStep([&] { job.source().waitForHolder(); });
        }
        job.discardOutput();
    }
}

// Opens both files and runs the transfer. Returns the reason of a failure,
// else nullptr.
const char* openAndTransfer(FileJob& job, Direction direction, bool twoPasswords,
                            SpareBlocks& spares) {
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
    if (failure == nullptr && !toTempFile()) {
        failure = openBesideDestination(job);
    }
    if (failure != nullptr) {
        return failure;
    }
    failure = copyTransformed(direction, twoPasswords, spares);
    // A result in the temporary file counts as complete once it is flushed.
    if (failure == nullptr && toTempFile()) {
        if (const auto refused = failureOf([&] { job.completeOutput(); })) {
            failure = writeFailure(refused->error);
        }
    }
    return failure;
}

// A complete result of an overwrite waits for the replace step, unless the
// source may not be written in place: then it stays in the temporary file.
void keepOrSetAsideResult(FileJob& job) {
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
        tellJobFailureBeforeKey(refusal);
    }
}

// A complete result for a named destination takes its place now.
void placeDestination(FileJob& job) {
    const Placement placed = job.placeOutput(destSpelling(), DESTINATION_COPY_INTERRUPTED);
    if (placed == Placement::SourceChanged) {
        tellJobFailureBeforeKey(SOURCE_CHANGED);
    } else if (placed == Placement::TargetUnchanged) {
        tellJobFailureBeforeKey(DESTINATION_NOT_REPLACED);
    } else if (placed == Placement::TargetPartlyWritten) {
        tellJobFailureBeforeKey(DESTINATION_PARTLY_WRITTEN);
    }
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
    startProgress(length, echo ? screen.cursorColumn : 1);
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
    const char* failure = openAndTransfer(*job, direction, twoPasswords, spares);
    closeFile(DESTINATION_FILE);
    closeFile(SOURCE_FILE);
    if (failure != nullptr) {
        job->discardOutput();
        state.tempPending = 0;
        tellJobFailureBeforeKey(failure);
    } else if (state.tempPending == 1) {
        keepOrSetAsideResult(*job);
    } else {
        placeDestination(*job);
    }
    // An overwrite keeps its temporary file and its source held until the
    // replace step; every other job's files are let go with it.
    if (job->outputPending()) {
        state.pendingJob = job;
    }
    if (state.commandLineMode == 0) {
        (void)waitKey();
    }
}

}  // namespace quolt
