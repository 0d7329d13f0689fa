#include "control/platform/terminal.h"

namespace quolt {

void startConsole(bool) {}
void stopConsole() {}

}  // namespace quolt
