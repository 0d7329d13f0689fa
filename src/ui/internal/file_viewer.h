// The file viewer: as text through the command interpreter, or byte by byte.
#pragma once

namespace quolt {

constexpr int PAGE_BYTES = 1840;

void viewFile();

}  // namespace quolt
