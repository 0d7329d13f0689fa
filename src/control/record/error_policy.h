// The error policy: how a failing step affects the program.
//
// Every platform operation either completes or raises an OperationFailure.
// The program's logic never catches it itself; instead each step that can
// fail is written through one of the helpers below, so that what a failure
// does at that step is visible where the step is written:
//
//   runStep(...)        a plain step: on failure the rest of it is abandoned
//                       and the program goes on with the next step;
//   assignOrKeep(t,...) an assignment: on failure the target keeps its value;
//   guardHolds(...)     the test of a guarded block: a failing test counts as
//                       true, so the block runs;
//   jumpTaken(...)      the test of a decision whose only effect is a jump: a
//                       failing test counts as false, so the jump is not taken.
//
// Ending the program is not a failure: endProgram raises ProgramEnded, which
// passes through all of these helpers up to main() (or to a test).
#pragma once

#include <utility>

#include "operation_failure.h"

namespace quolt {

// A plain step; a failure abandons what is left of it.
template <class Step>
void runStep(Step&& step) {
    (void)stepCompleted(std::forward<Step>(step));
}

// target = value(); a failing value leaves target as it was.
template <class Target, class Value>
void assignOrKeep(Target& target, Value&& value) {
    runStep([&] { target = std::forward<Value>(value)(); });
}

// The test of a guarded block: true when the test is true or fails.
template <class Test>
bool guardHolds(Test&& test) {
    bool holds = true;
    runStep([&] { holds = static_cast<bool>(std::forward<Test>(test)()); });
    return holds;
}

// The test of a jump: true only when the test completes and is true.
template <class Test>
bool jumpTaken(Test&& test) {
    bool taken = false;
    runStep([&] { taken = static_cast<bool>(std::forward<Test>(test)()); });
    return taken;
}

}  // namespace quolt
