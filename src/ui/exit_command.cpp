#include "ui/exit_command.h"

#include "control/platform/environment.h"

namespace quolt {

void exitCommand() { endProgram(0); }

}  // namespace quolt
