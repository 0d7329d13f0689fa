// What the Linux command line prints for --help and --version.
#pragma once

#include <string>

namespace quolt {

// The usage page, in the manner of GNU tools.
std::string linuxUsagePage();

// The program's name and version, and what it is.
std::string linuxVersionText();

// The two lines of a usage error (the last without its line end): the
// problem, then where to learn more.
std::string usageErrorText(const std::string& problem);

}  // namespace quolt
