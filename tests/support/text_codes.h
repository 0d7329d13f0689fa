// A byte's code and the character of a code, as the tests write them.
#pragma once

#include <string_view>

#include "operation_failure.h"
#include "text.h"

namespace quolt::test {

// The code of the first byte; fails when s is empty.
inline int charCode(std::string_view s) {
    if (s.empty()) {
        throw OperationFailure{};
    }
    return static_cast<unsigned char>(s.front());
}

// The code of the first byte; -1 when s is empty.
inline int byteCode(std::string_view s) {
    return s.empty() ? -1 : static_cast<unsigned char>(s.front());
}

// The one-byte text of a code; fails below 0 and above 255.
inline Text charFromCode(int code) {
    if (code < 0 || code > 255) {
        throw OperationFailure{};
    }
    return Text(1, static_cast<char>(static_cast<unsigned char>(code)));
}

}  // namespace quolt::test
