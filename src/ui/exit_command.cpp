// The exit screen, and the end of an interactive run.
#include "exit_command.h"

#include <string>

#include "environment.h"
#include "help_page.h"
#include "screen.h"
#include "screen_lines.h"

namespace quolt {

void exitCommand() {
    clearScreen();
    // The notice lines of this screen are empty texts; they keep their
    // rows and colours so that the contact block and "Bye!" stand where
    // they always stood.
    setForeground(12);
    writeLines({"", "", ""});
    setForeground(11);
    for (const std::string& line : contactBlock()) {
        writeLine(line);
    }
    newLine();
    setForeground(10);
    writeLines({"", "", "", ""});
    setForeground(13);
    writeLines({"", ""});
    setForeground(14);
    writeLines({"", "Bye!"});
    setForeground(7);
    endProgram(0);
}

}  // namespace quolt
