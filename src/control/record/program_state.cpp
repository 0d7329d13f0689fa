/*
 * Holds the shared record; a reset assigns a default-constructed one over it.
 */
#include "program_state.h"

namespace quolt {

ProgramState programState;

void resetProgramState() { programState = ProgramState{}; }

}  // namespace quolt
