// The command shell of the menu: a heading and a hint, then the user's
// interactive interpreter until they leave it.
#include "shell_command.h"

#include "error_policy.h"
#include "screen.h"
#include "screen_lines.h"
#include "shell.h"

namespace quolt {

void shellCommand() {
    // No colour of its own: the menu has just set 7.
    clearScreen();
    writeLines({"8 - DOS Shell", ""});
    // No line end: the interpreter starts right after the hint.
    writeText("To return to Quolt, type EXIT ...");
    runStep([] { runShell(""); });
}

}  // namespace quolt
