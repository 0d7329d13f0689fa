// Scrambling jobs for the engine's tests: the byte-at-a-time reference of a
// whole file, and command-line jobs run in-process.
#pragma once

#include <string>

#include "job_setup.h"
#include "passes.h"
#include "program_state.h"
#include "support/reference_transform.h"
#include "transform.h"

namespace quolt::test {

// The bytes a pass must write: the reference transform of every byte, under
// one password or two (in that order), with the length of bytes as F.
inline std::string referenceTransform(const std::string& bytes, Direction direction,
                                      const std::string& password1,
                                      const std::string& password2 = "") {
    const auto length = static_cast<int64_t>(bytes.size());
    const KeySchedule first = deriveKeySchedule(password1, length);
    const KeySchedule second = deriveKeySchedule(password2, length);
    std::string out = bytes;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const int64_t position = static_cast<int64_t>(k) + 1;
        auto b = static_cast<unsigned char>(out[k]);
        b = direction == Direction::Scramble ? scrambleByte(first, position, b)
                                             : unscrambleByte(first, position, b);
        if (!password2.empty()) {
            b = direction == Direction::Scramble ? scrambleByte(second, position, b)
                                                 : unscrambleByte(second, position, b);
        }
        out[k] = static_cast<char>(b);
    }
    return out;
}

// A command-line job as the command line starts it: names already stored
// (an empty destination overwrites the source), then the replace step of the
// main cycle when one is pending.
inline void runCommandLineJob(Direction direction, const Text& source, const Text& dest,
                              const Text& password1, const Text& password2 = "") {
    ProgramState& state = programState;
    state.commandLineMode = 1;
    state.sourceName = source;
    state.destName = dest.empty() ? Text(TEMP_FILE_NAME) : dest;
    state.tempPending = dest.empty() ? 1 : 0;
    state.password1 = password1;
    state.password2 = password2;
    if (password2.empty()) {
        runSinglePass(direction, Entry::CommandLine);
    } else {
        runDoublePass(direction, Entry::CommandLine);
    }
    if (state.tempPending == 1) {
        replaceSourceWithTemp();
    }
}

}  // namespace quolt::test
