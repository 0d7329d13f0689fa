// Quolt's entry: a first argument that begins with "-" (and is not "-"
// alone) takes the Linux command line; every other run starts the services
// and hands over to the main cycle (the old command line or the menu). The
// end of the program becomes the process's exit status. Either way the
// locale's character set is the system's text, from the arguments on.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "console.h"
#include "environment.h"
#include "error_policy.h"
#include "linux_command_line.h"
#include "linux_run.h"
#include "main_cycle.h"
#include "old_command_line.h"
#include "system_text.h"

namespace {

// An old command line that failed and holds an option of the Linux one was
// most likely meant for the Linux one, with the options after the file.
int hintedStatus(int status) noexcept {
    if (status == 0) {
        return status;
    }
    try {
        const std::vector<std::string> words = quolt::typedTailWords();
        if (std::any_of(words.begin(), words.end(), quolt::isLinuxOption)) {
            quolt::reportSystemLine("quolt: options come first: quolt -s FILE");
        }
    } catch (const std::bad_alloc&) {
        // Without memory for the hint, the run's own message stands alone.
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The run's one console, alive to the end of main() and through exit():
    // the screen the program writes on and the terminal behind it.
    quolt::Console console;
    try {
        // Memory can run out already here.
        quolt::adoptLocaleCharacterSet();
        quolt::setProgramArguments(argc, argv);
        if (quolt::usesLinuxCommandLine(quolt::programArguments())) {
            return quolt::runLinuxCommandLine(quolt::programArguments());
        }
        quolt::startUp();
        quolt::mainCycle();
    } catch (const quolt::ProgramEnded& ended) {
        return hintedStatus(ended.status);
    } catch (const std::bad_alloc&) {
        return quolt::endForLackOfMemory();
    }
}
