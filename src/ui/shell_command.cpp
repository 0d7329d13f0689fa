#include "ui/shell_command.h"

namespace quolt {

void shellCommand() {}

}  // namespace quolt
