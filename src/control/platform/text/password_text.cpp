#include "password_text.h"

#include "cp437.h"

namespace quolt {
namespace {

// The bytes of the first MAX_PASSWORD_BYTES characters of UTF-8 text, each
// byte that is not valid UTF-8 one character (as it is one byte in code
// page 437).
std::size_t keptBytes(std::string_view utf8) {
    std::size_t at = 0;
    for (int characters = 0; characters < MAX_PASSWORD_BYTES && at < utf8.size(); ++characters) {
        at += decodeUtf8(utf8.substr(at)).length;
    }
    return at;
}

}  // namespace

PasswordText passwordFromUtf8(std::string_view utf8) {
    PasswordText password;
    const std::string_view kept = utf8.substr(0, keptBytes(utf8));
    password.cut = kept.size() < utf8.size();
    if (holdsCharacterOutsideCp437(kept)) {
        password.problem = PasswordProblem::NotInCodePage;
    }
    password.bytes = cp437FromUtf8(kept);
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
