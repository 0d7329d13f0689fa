// How the lowest layers report that they cannot go on.
//
// Every platform and text operation either completes or raises an
// OperationFailure; the error policy of the program's logic decides what a
// failure does at each step. Ending the program is not a failure: it raises
// ProgramEnded, which every step lets through up to main() (or to a test).
#pragma once

#include <cerrno>
#include <optional>
#include <utility>

namespace quolt {

// Raised by a platform or text operation that cannot complete.
struct OperationFailure {
    int error = 0;  // the system's errno at the call that failed; 0 when none did
};

// Raises the failure of the system call that has just failed, with its errno,
// so that what the caller learns cannot be changed by the unwinding.
[[noreturn]] inline void raiseSystemFailure() {
    const int error = errno;  // taken before the failure is allocated
    throw OperationFailure{error};
}

// Raised by endProgram; carries the exit status to main().
struct ProgramEnded {
    int status;
};

// The one place that turns an OperationFailure into "this step failed";
// the error policy above is written with it. Returns the failure the step
// raised, or none when it completed.
template <class Step>
std::optional<OperationFailure> failureOf(Step&& step) {
    try {
        std::forward<Step>(step)();
        return std::nullopt;
    } catch (const OperationFailure& failure) {
        return failure;
    }
}

// True when the step completed.
template <class Step>
bool stepCompleted(Step&& step) {
    return !failureOf(std::forward<Step>(step)).has_value();
}

}  // namespace quolt
