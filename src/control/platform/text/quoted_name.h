// File names in messages: shown as they are, unless they hold a control
// character or bytes that are no character of the locale's set (not UTF-8),
// which would break the message's line or the terminal. Those are quoted as GNU coreutils quotes
// names for a shell: 'a'$'\n''b'.
#pragma once

#include <string>
#include <string_view>

namespace quolt {

// The name as a message shows it.
std::string quotedName(std::string_view name);

}  // namespace quolt
