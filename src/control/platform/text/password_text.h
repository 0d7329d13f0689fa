// Passwords as the user types them (the locale's text) and as the key schedule takes
// them (code page 437 bytes), with the reasons a password cannot be used.
#pragma once

#include <string_view>

#include "text.h"

namespace quolt {

// The longest password the key schedule takes, in code page 437 bytes: the
// first this many characters typed are the password, as the line editor
// keeps them.
constexpr int MAX_PASSWORD_BYTES = 255;

enum class PasswordProblem {
    None,           // the password can be used
    NotInCodePage,  // a character code page 437 cannot show
};

struct PasswordText {
    Text bytes;  // the password in code page 437, its first MAX_PASSWORD_BYTES characters
    PasswordProblem problem = PasswordProblem::None;
    bool cut = false;  // characters after the first MAX_PASSWORD_BYTES were left out
};

// Converts a typed password exactly as every other typed text is converted
// (bytes that are no character of the locale's set pass unchanged), keeps
// its first MAX_PASSWORD_BYTES characters, and says whether they can be
// used. A character outside code page 437 is a problem rather than "?":
// otherwise every password of such characters and the same length would be
// the same password.
PasswordText passwordFromSystem(std::string_view typed);

// The one-line message for a problem; empty for None.
std::string_view passwordProblemMessage(PasswordProblem problem);

// What a command line says on standard error when it cut a password.
constexpr const char* PASSWORD_CUT_NOTICE =
    "quolt: only the first 255 characters of the password are used";

}  // namespace quolt
