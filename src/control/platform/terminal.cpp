/*
 * Tells through isatty whether standard input is a terminal; the calls that start, stop, suspend
 * and resume the console do nothing.
 */
#include "control/platform/terminal.h"

#include <unistd.h>

namespace quolt {

void startConsole(bool) {}
void stopConsole() {}
bool standardInputIsTerminal() { return isatty(0) == 1; }
RawInputScope::RawInputScope() : entered_(false) {}
RawInputScope::~RawInputScope() {}
void suspendConsoleForCommand() {}
void resumeConsoleAfterCommand() {}
void setInterruptCleanupPath(const std::string&) {}

}  // namespace quolt
