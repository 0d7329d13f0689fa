// The command interpreter.
#pragma once

#include <string>

#include "text.h"

namespace quolt {

// With an empty command line, runs the user's interactive shell on the
// terminal until it ends. Otherwise carries out one of the command lines the
// program builds ("type NAME|more", "dir PATTERN/w |more") itself, without a
// shell; typedName is the name in it as the user typed it (the locale's text, every
// character kept), found by that spelling where the line names it. Fails
// when no interpreter can be started.
void runShell(const Text& commandLine, const std::string& typedName = {});

}  // namespace quolt
