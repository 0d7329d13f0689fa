// Quolt's entry: a first argument that begins with "-" (and is not "-"
// alone) takes the Linux command line; every other run starts the services
// and hands over to the main cycle (the old command line or the menu). The
// end of the program becomes the process's exit status. Either way the
// locale's character set is the system's text, from the arguments on.
#include <new>

#include "environment.h"
#include "error_policy.h"
#include "linux_command_line.h"
#include "linux_run.h"
#include "main_cycle.h"
#include "system_text.h"

int main(int argc, char** argv) {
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
        return ended.status;
    } catch (const std::bad_alloc&) {
        return quolt::endForLackOfMemory();
    }
}
