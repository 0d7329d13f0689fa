// Placeholder menu: every key is Exit.
#include "ui/main_menu.h"

#include "control/platform/keyboard.h"
#include "ui/exit_command.h"

namespace quolt {

void runMainMenu() {
    (void)waitKey();
    exitCommand();
}

}  // namespace quolt
