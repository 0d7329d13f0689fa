// How the lowest layers report that they cannot go on.
//
// Every platform and text operation either completes or raises an
// OperationFailure; the error policy of the program's logic decides what a
// failure does at each step. Ending the program is not a failure: it raises
// ProgramEnded, which every step lets through up to main() (or to a test).
#pragma once

#include <utility>

namespace quolt {

// Raised by a platform or text operation that cannot complete.
struct OperationFailure {};

// Raised by endProgram; carries the exit status to main().
struct ProgramEnded {
    int status;
};

// The one place that turns an OperationFailure into "this step failed";
// the error policy above is written with it.
// Returns true when the step completed.
template <class Step>
bool stepCompleted(Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const OperationFailure&) {
        return false;
    }
}

}  // namespace quolt
