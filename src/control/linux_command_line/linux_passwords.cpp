#include "linux_passwords.h"

#include <cctype>
#include <optional>

#include "environment.h"
#include "hidden_prompt.h"
#include "operation_failure.h"
#include "password_text.h"
#include "path_files.h"
#include "quoted_name.h"
#include "terminal.h"

namespace quolt {
namespace {

constexpr const char* NO_TERMINAL =
    "no terminal to ask for the password on (use --password-file, --password-fd or "
    "--password-env)";

// The password source as a message names it.
std::string sourceName(const LinuxCommand& command) {
    if (command.passwordSource == PasswordSource::Descriptor) {
        return "descriptor " + std::to_string(command.passwordDescriptor);
    }
    return command.passwordFile == "-" ? "standard input" : quotedName(command.passwordFile);
}

// The typed passwords from a file, a descriptor or a variable, or a problem.
std::vector<std::string> typedFromSource(const LinuxCommand& command, std::size_t count,
                                         std::string& problem) {
    std::string text;
    if (command.passwordSource == PasswordSource::Environment) {
        const std::optional<std::string> value = systemEnvironmentValue(command.passwordVariable);
        if (!value) {
            problem = "the variable " + quotedName(command.passwordVariable) + " is not set";
            return {};
        }
        text = *value;
    } else {
        const std::string reason = failureReason(
            [&] {
                OwnedDescriptor file;
                int fd = command.passwordSource == PasswordSource::Descriptor
                             ? command.passwordDescriptor
                             : 0;
                if (command.passwordSource == PasswordSource::File && command.passwordFile != "-") {
                    file = openForReading(command.passwordFile);
                    fd = file.get();
                }
                // A password typed on a terminal is not shown, whichever way
                // it was named.
                const EchoOffScope hidden(fd);
                text = readLines(fd, count);
            },
            "a read failed");
        if (!reason.empty()) {
            problem = "cannot read the password from " + sourceName(command) + ": " + reason;
            return {};
        }
    }
    std::vector<std::string> lines = passwordLines(text, count);
    if (problem.empty() && lines.size() < count) {
        problem = count == 1 ? "no password was given" : "no second password was given";
    }
    return lines;
}

// Asks on the terminal; when scrambling, twice, and both must agree.
std::optional<std::string> askOnTerminal(const std::string& name, bool confirm,
                                         std::string& problem) {
    std::optional<std::string> answer;
    std::optional<std::string> again;
    const bool asked = stepCompleted([&] {
        std::string prompt = name + ": ";
        prompt.front() =
            static_cast<char>(std::toupper(static_cast<unsigned char>(prompt.front())));
        answer = askHidden(prompt);
        if (answer && confirm) {
            again = askHidden("Repeat the " + name + ": ");
        }
    });
    if (!asked) {
        problem = NO_TERMINAL;
        return std::nullopt;
    }
    if (!answer || (confirm && !again)) {
        problem = "no password was given (the input ended)";
        return std::nullopt;
    }
    if (confirm && *again != *answer) {
        problem = "The passwords do not match";
        return std::nullopt;
    }
    return answer;
}

std::vector<std::string> typedOnTerminal(const LinuxCommand& command, std::size_t count,
                                         std::string& problem) {
    const bool confirm = command.operation == Operation::Scramble;
    const std::vector<std::string> names =
        count == 1 ? std::vector<std::string>{"password"}
                   : std::vector<std::string>{"first password", "second password"};
    std::vector<std::string> typed;
    for (const std::string& name : names) {
        const std::optional<std::string> answer = askOnTerminal(name, confirm, problem);
        if (!answer) {
            return {};
        }
        typed.push_back(*answer);
    }
    return typed;
}

}  // namespace

std::vector<std::string> passwordLines(std::string_view text, std::size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count && !text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

RunPasswords convertPassword(std::string_view typed, std::string_view which) {
    RunPasswords converted;
    const PasswordText password = passwordFromSystem(typed);
    converted.first = password.bytes;
    converted.cut = password.cut;
    if (typed.empty()) {
        converted.problem = "the " + std::string(which) + " is empty";
    } else if (password.problem != PasswordProblem::None) {
        const std::string message(passwordProblemMessage(password.problem));
        converted.problem =
            which == "password" ? message : "the " + std::string(which) + ": " + message;
    }
    return converted;
}

RunPasswords obtainPasswords(const LinuxCommand& command) {
    const std::size_t count = command.twoPasswords ? 2 : 1;
    RunPasswords passwords;
    const std::vector<std::string> typed = command.passwordSource == PasswordSource::Terminal
                                               ? typedOnTerminal(command, count, passwords.problem)
                                               : typedFromSource(command, count, passwords.problem);
    if (!passwords.problem.empty()) {
        return passwords;
    }
    const RunPasswords first =
        convertPassword(typed[0], count == 1 ? "password" : "first password");
    passwords.first = first.first;
    passwords.problem = first.problem;
    passwords.cut = first.cut;
    if (count == 2 && passwords.problem.empty()) {
        const RunPasswords second = convertPassword(typed[1], "second password");
        passwords.second = second.first;
        passwords.problem = second.problem;
        passwords.cut = passwords.cut || second.cut;
    }
    return passwords;
}

}  // namespace quolt
