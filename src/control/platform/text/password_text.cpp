#include "password_text.h"

#include "system_text.h"

namespace quolt {
namespace {

// The bytes of the first MAX_PASSWORD_BYTES characters of system text, each
// byte that is no character of the set one character (as it is one byte in
// code page 437).
std::size_t keptBytes(std::string_view typed) {
    std::size_t at = 0;
    for (int characters = 0; characters < MAX_PASSWORD_BYTES && at < typed.size(); ++characters) {
        at += decodeSystemChar(typed.substr(at)).length;
    }
    return at;
}

}  // namespace

PasswordText passwordFromSystem(std::string_view typed) {
    PasswordText password;
    const std::string_view kept = typed.substr(0, keptBytes(typed));
    password.cut = kept.size() < typed.size();
    if (systemTextOutsideCp437(kept)) {
        password.problem = PasswordProblem::NotInCodePage;
    }
    password.bytes = cp437FromSystem(kept);
    return password;
}

std::string_view passwordProblemMessage(PasswordProblem problem) {
    switch (problem) {
        case PasswordProblem::NotInCodePage:
            return "The password holds a character outside code page 437";
        case PasswordProblem::None: break;
    }
    return {};
}

}  // namespace quolt
