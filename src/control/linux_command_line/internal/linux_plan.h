// The FILEs of a run looked at before any password is asked: those that
// cannot be done at all (not there, not readable, a directory without -r,
// a device) are told first, so that no password is typed for nothing.
#pragma once

#include <string>
#include <vector>

#include "linux_command_line.h"
#include "linux_report.h"

namespace quolt {

// The command's FILEs that are to be tried, in their order; each of the
// others is told with its reason.
std::vector<std::string> plannedFiles(const LinuxCommand& command, const LinuxReporter& report);

}  // namespace quolt
