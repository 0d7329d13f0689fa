// The exit screen, and the end of an interactive run.
#pragma once

namespace quolt {

void exitCommand();

}  // namespace quolt
