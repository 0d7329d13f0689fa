// The command interpreter.
#pragma once

#include "text.h"

namespace quolt {

// With an empty command line, runs the user's interactive shell on the
// terminal until it ends. Otherwise carries out one of the command lines the
// program builds ("type NAME|more", "dir SPEC/w |more") itself, without a
// shell. Fails when no interpreter can be started.
void runShell(const Text& commandLine);

}  // namespace quolt
