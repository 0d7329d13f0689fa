// The command shell of the menu.
#pragma once

namespace quolt {

void shellCommand();

}  // namespace quolt
