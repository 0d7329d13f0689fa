// The one record every part of the program shares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "text.h"

namespace quolt {

class FileJob;  // file_job.h

struct ProgramState {
    Text sourceName;     // file to read; also the file the temporary file replaces
    Text destName;       // file to write; TEMP_FILE_NAME when overwriting the source
    Text password1;      // first (or only) password, case kept
    Text password2;      // second password of the double operations
    Text functionToken;  // upper-cased switch cut from the command line
    // The two names as the user typed them (the locale's text, case and every character
    // kept), used where they meet the file system; empty when not typed.
    std::string sourceTyped;
    std::string destTyped;
    // Where the two names lead on disk, looked up once a job: the spelling
    // looked up and the system path found for it; empty until then.
    std::string sourceLookedUp;
    std::string sourceFound;
    std::string destLookedUp;
    std::string destFound;
    int16_t commandLineMode = 0;  // 1 once the run has a non-empty command tail
    int16_t tempPending = 0;      // 1 when TEMP_FILE_NAME must replace sourceName
    // The status the program ends with after a command-line job: 0 when the
    // job was done, 1 when it could not be (a failed pass, a result that could
    // not take the source's place). Set by the engine, read by the main cycle.
    int16_t exitStatus = 0;
    // The job of an overwrite whose result waits in the temporary file for
    // the replace step (tempPending 1): it holds the source and the output
    // until that step puts the result in place; let go, it removes them.
    std::shared_ptr<FileJob> pendingJob;
};

// The program's record, alive for the whole run.
extern ProgramState programState;

// Gives the record its initial values (used at start and by tests).
void resetProgramState();

}  // namespace quolt
