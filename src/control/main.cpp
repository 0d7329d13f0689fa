// Quolt's entry: start the services, hand over to the main cycle, and turn
// the end of the program into the process's exit status.
#include <new>

#include "environment.h"
#include "error_policy.h"
#include "main_cycle.h"

int main(int argc, char** argv) {
    quolt::setProgramArguments(argc, argv);
    try {
        quolt::startUp();
        quolt::mainCycle();
    } catch (const quolt::ProgramEnded& ended) {
        return ended.status;
    } catch (const std::bad_alloc&) {
        return quolt::endForLackOfMemory();
    }
}
