#include "linux_plan.h"

#include "path_files.h"

namespace quolt {
namespace {

// Why FILE cannot be done at all, or "" when it is to be tried.
std::string operandProblem(const LinuxCommand& command, const std::string& file) {
    if (file == "-") {
        return "";  // standard input, read when its turn comes
    }
    const OperandLook look = lookAtOperand(file);
    switch (look.kind) {
        case OperandKind::Unreadable: return look.reason;
        case OperandKind::Directory:
            return command.recursive ? "" : "Is a directory (use -r for a tree)";
        case OperandKind::Other: return "not a regular file";
        case OperandKind::Regular:
        case OperandKind::Fifo: break;
    }
    return "";
}

}  // namespace

std::vector<std::string> plannedFiles(const LinuxCommand& command, const LinuxReporter& report) {
    std::vector<std::string> planned;
    for (const std::string& file : command.files) {
        const std::string problem = operandProblem(command, file);
        if (problem.empty()) {
            planned.push_back(file);
        } else {
            report.problem(file, problem);
        }
    }
    return planned;
}

}  // namespace quolt
