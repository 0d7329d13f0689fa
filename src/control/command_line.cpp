// Placeholder command line: shows nothing and ends.
#include "control/command_line.h"

namespace quolt {

void parseCommandLine(const Text&) {}

}  // namespace quolt
