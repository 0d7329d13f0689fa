// The command line: cuts the command tail into switch, names and password
// token, and starts one command.
#pragma once

#include "control/program_state.h"

namespace quolt {

void parseCommandLine(const Text& tail);

}  // namespace quolt
