// Any arguments (the input split at zero bytes) are parsed without a crash
// or an out-of-range access, into one of the defined outcomes, and a run
// that may go ahead keeps the promises the run relies on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quolt;
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    const LinuxCommand command = parseLinuxCommandLine(arguments);
    switch (command.request) {
        case LinuxRequest::Help:
        case LinuxRequest::Version:
            if (!command.files.empty() || !command.problem.empty()) {
                std::abort();
            }
            return 0;
        case LinuxRequest::UsageError:
            if (command.problem.empty()) {
                std::abort();
            }
            return 0;
        case LinuxRequest::Run: break;
        default: std::abort();
    }
    const auto inputs = std::count(command.files.begin(), command.files.end(), "-");
    const bool broken =
        command.operation == Operation::None || command.files.empty() ||
        std::find(command.files.begin(), command.files.end(), "") != command.files.end() ||
        (command.hasOutput &&
         (command.toStandardOutput || command.files.size() != 1 || command.output.empty())) ||
        inputs > 1 || (inputs == 1 && !command.hasOutput && !command.toStandardOutput) ||
        (command.quiet && command.verbose) ||
        (command.passwordSource == PasswordSource::Descriptor && command.passwordDescriptor < 0);
    if (broken) {
        std::abort();
    }
    return 0;
}
