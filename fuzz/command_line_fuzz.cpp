// Any command tail is cut without a crash or an out-of-range access, into
// one of the defined outcomes, and the cut parts keep their promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "job_setup.h"
#include "old_command_line.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quolt;
    // The tail reaches the cutter with its leading blanks removed.
    const Text tail = trimLeft(Text(reinterpret_cast<const char*>(data), size));
    const CutTail cut = cutCommandTail(tail);
    switch (cut.request) {
        case TailRequest::HelpAsked:
        case TailRequest::TooShort:
            if (!cut.sourceName.empty() || !cut.password1.empty()) {
                std::abort();
            }
            return 0;
        case TailRequest::Scramble:
        case TailRequest::Unscramble:
        case TailRequest::DoubleScramble:
        case TailRequest::DoubleUnscramble:
        case TailRequest::Unusable: break;
        default: std::abort();
    }
    // Names are stored upper-cased and trimmed; an overwrite always goes
    // through the temporary file.
    if (cut.sourceName != trimLeft(trimRight(upperCase(cut.sourceName))) ||
        cut.destName != trimLeft(trimRight(upperCase(cut.destName)))) {
        std::abort();
    }
    if (cut.tempPending != 0 && cut.destName != upperCase(TEMP_FILE_NAME)) {
        std::abort();
    }
    if (cut.tempPending == 0 && cut.destName == cut.sourceName) {
        std::abort();
    }
    // The parts come from the tail, so none is longer than it.
    if (cut.sourceName.size() > tail.size() || cut.password1.size() > tail.size() ||
        cut.password2.size() > tail.size()) {
        std::abort();
    }
    return 0;
}
