// The main menu.
#pragma once

namespace quolt {

void runMainMenu();

}  // namespace quolt
