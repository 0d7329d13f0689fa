// A run of the Linux command line: the usage answers, the passwords, and
// the operation on every FILE in turn, each failure told with its file's
// name while the other files are still done.
#pragma once

#include <string>
#include <vector>

namespace quolt {

// Runs the arguments after the program's name and returns the exit status:
// 0 when every FILE was done, 1 when any could not be, 2 for a usage error.
int runLinuxCommandLine(const std::vector<std::string>& arguments);

}  // namespace quolt
