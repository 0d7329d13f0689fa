// A directory entry looked up for a name in code page 437.
#pragma once

#include <optional>
#include <string>

#include "name_resolution.h"
#include "system_text.h"
#include "text.h"

namespace quolt::test {

// matchSpelling for a component in code page 437.
inline std::optional<std::string> matchEntry(const std::string& directoryPath,
                                             const Text& component) {
    return matchSpelling(directoryPath, systemFromCp437(component));
}

}  // namespace quolt::test
