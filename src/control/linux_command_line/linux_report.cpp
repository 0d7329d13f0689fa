#include "linux_report.h"

#include "environment.h"
#include "quoted_name.h"

namespace quolt {

std::string shownFile(std::string_view file) {
    return file == "-" ? std::string("standard input") : quotedName(file);
}

void LinuxReporter::problem(std::string_view what) const {
    reportSystemLine("quolt: " + std::string(what));
}

void LinuxReporter::problem(std::string_view name, std::string_view what) const {
    problem(shownFile(name) + ": " + std::string(what));
}

void LinuxReporter::notice(std::string_view what) const {
    if (!quiet_) {
        problem(what);
    }
}

void LinuxReporter::notice(std::string_view name, std::string_view what) const {
    if (!quiet_) {
        problem(name, what);
    }
}

void LinuxReporter::noticeLine(std::string_view line) const {
    if (!quiet_) {
        reportSystemLine(line);
    }
}

}  // namespace quolt
