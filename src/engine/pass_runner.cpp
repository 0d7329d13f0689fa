#include "pass_runner.h"

#include <algorithm>
#include <optional>

#include "environment.h"
#include "error_policy.h"
#include "file_replace.h"
#include "files.h"
#include "job_setup.h"
#include "key_schedule.h"
#include "keyboard.h"
#include "program_state.h"
#include "progress_line.h"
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

// Where the bytes of one block stand and the shifts they get: the context
// of the filter they pass through on their way in from the source.
struct BlockShift {
    const PassShifts* shifts;  // the pass's tables
    int64_t blockOffset;       // 0-based file offset of the block's first byte
};

void shiftBlock(const unsigned char* from, unsigned char* to, std::size_t count, std::size_t at,
                const void* context) {
    const auto& block = *static_cast<const BlockShift*>(context);
    const int64_t offset = block.blockOffset + static_cast<int64_t>(at);
    if (block.shifts->second) {
        applyShifts(from, to, count, offset, block.shifts->first, *block.shifts->second);
    } else {
        applyShifts(from, to, count, offset, block.shifts->first);
    }
}

// The whole source of a pass, from the record's passwords.
const char* copyTransformed(Direction direction, bool twoPasswords) {
    const ProgramState& state = programState;
    int64_t length = 0;
    if (!stepCompleted([&] { length = fileLength(SOURCE_FILE); })) {
        return READ_FAILED;
    }
    return transformBlocks(direction, state.password1, twoPasswords ? &state.password2 : nullptr,
                           length, true);
}

// Opens both files and runs the transfer. Returns the reason of a failure,
// else nullptr; outputCreated tells whether the destination was opened.
const char* openAndTransfer(Direction direction, bool twoPasswords, bool& outputCreated) {
    const ProgramState& state = programState;
    if (!stepCompleted([&] { openBinary(SOURCE_FILE, state.sourceName); })) {
        return CANNOT_OPEN_SOURCE;
    }
    const bool toTempFile = upperCase(state.destName) == tempFileName();
    // The temporary file is made afresh, and that would remove a source of
    // the same name before it is read.
    if (toTempFile && jumpTaken([&] { return sameFile(state.sourceName, state.destName); })) {
        return SOURCE_IS_TEMP_FILE;
    }
    {
        // The output is created and registered for removal as one step: an
        // interrupt in between would leave it behind.
        const InterruptsDeferred deferred;
        const bool opened = stepCompleted([&] {
            if (toTempFile) {
                openOutputExclusive(DESTINATION_FILE, state.destName);
            } else {
                openOutput(DESTINATION_FILE, state.destName);
            }
        });
        if (!opened) {
            return CANNOT_CREATE_DESTINATION;
        }
        outputCreated = true;
        setInterruptCleanupPath(removableOutputPath(state.destName));
    }
    return copyTransformed(direction, twoPasswords);
}

// Says why a pass could not do its job, where the user of this run looks.
void tell(const char* reason) {
    ProgramState& state = programState;
    if (state.commandLineMode == 1) {
        reportError(reason);
        state.exitStatus = 1;
        return;
    }
    if (screen.cursorColumn != 1) {
        newLine();
    }
    writeText(reason);
    newLine();
}

}  // namespace

const char* transformBlocks(Direction direction, const Text& password1, const Text* password2,
                            int64_t length, bool echo) {
    const PassShifts shifts = deriveShifts(direction, password1, password2, length);
    Text block;  // one buffer for every block of the pass
    // A terminal is sent only what its screen keeps of the echo; the progress
    // line stands after what the row already shows.
    if (echo) {
        holdEcho();
    }
    startProgress(length, echo ? screen.cursorColumn : 1);
    const char* failure = nullptr;
    for (int64_t offset = 0; offset < length && failure == nullptr;) {
        const int64_t wanted = std::min(PASS_BLOCK_BYTES, length - offset);
        const BlockShift where{&shifts, offset};
        const BlockFilter filter{shiftBlock, &where};
        if (!stepCompleted([&] { readBytesInto(SOURCE_FILE, wanted, block, &filter); }) ||
            static_cast<int64_t>(block.size()) != wanted) {
            failure = READ_FAILED;
        } else if (!stepCompleted([&] { writeBytes(DESTINATION_FILE, block); })) {
            failure = WRITE_FAILED;
        } else {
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
    bool outputCreated = false;
    const char* failure = openAndTransfer(direction, twoPasswords, outputCreated);
    closeFile(DESTINATION_FILE);
    closeFile(SOURCE_FILE);
    if (failure != nullptr) {
        if (outputCreated) {
            runStep([&] { removeIncompleteOutput(state.destName); });
        }
        setInterruptCleanupPath("");
        state.tempPending = 0;
        tell(failure);
    } else if (state.tempPending == 1 &&
               jumpTaken([&] { return isReadOnlyFile(state.sourceName); })) {
        // The result is complete but may not take a read-only source's place.
        setInterruptCleanupPath("");
        state.tempPending = 0;
        tell(SOURCE_READ_ONLY);
    } else if (state.tempPending == 0) {
        setInterruptCleanupPath("");
    }
    // An overwrite keeps its temporary file registered until the replace step.
    if (state.commandLineMode == 0) {
        (void)waitKey();
    }
}

}  // namespace quolt
