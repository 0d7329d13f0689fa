#include "password_text.h"

#include "system_text.h"

namespace quolt {

PasswordText passwordFromSystem(std::string_view typed) {
    PasswordText password;
    if (systemTextOutsideCp437(typed)) {
        password.problem = PasswordProblem::NotInCodePage;
    }
    password.bytes = cp437FromSystem(typed);
    if (password.problem == PasswordProblem::None &&
        password.bytes.size() > static_cast<std::size_t>(MAX_PASSWORD_BYTES)) {
        password.problem = PasswordProblem::TooLong;
    }
    return password;
}

std::string_view passwordProblemMessage(PasswordProblem problem) {
    switch (problem) {
        case PasswordProblem::TooLong: return "The password is longer than 255 characters";
        case PasswordProblem::NotInCodePage:
            return "The password holds a character outside code page 437";
        case PasswordProblem::None: break;
    }
    return {};
}

}  // namespace quolt
