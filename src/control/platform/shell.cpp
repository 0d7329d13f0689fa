// Placeholder command interpreter.
#include "control/platform/shell.h"

#include "control/error_policy.h"

namespace quolt {

void runShell(const Text&) { throw OperationFailure{}; }

}  // namespace quolt
