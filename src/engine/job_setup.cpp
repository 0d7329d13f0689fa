#include "job_setup.h"

#include <memory>
#include <optional>

#include "environment.h"
#include "error_policy.h"
#include "file_job.h"
#include "files.h"
#include "job_messages.h"
#include "keyboard.h"
#include "line_input.h"
#include "password_text.h"
#include "program_state.h"
#include "screen.h"
#include "system_text.h"
#include "text.h"

namespace quolt {
namespace {

// A file name as the program stores it: upper-cased, blanks trimmed.
Text storedName(const Text& typed) { return trimLeft(trimRight(upperCase(typed))); }

// A name as typed, blanks (spaces) trimmed and case kept.
std::string trimmedSpelling(const std::string& typed) {
    const std::size_t first = typed.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return typed.substr(first, typed.find_last_not_of(' ') - first + 1);
}

// The typed spelling of a stored name when it is the spelling of that name,
// else the stored name itself.
Spelling spellingFor(const Text& stored, const std::string& typed) {
    if (!typed.empty() && storedName(cp437FromSystem(typed)) == stored) {
        return Spelling{typed};
    }
    return spellingOf(stored);
}

// The spelling of a stored name, carrying the path it leads to. The path is
// looked up the first time the spelling is used in a job and kept with it
// in the program's record, so every later step of the job reaches the same
// file without reading a directory again. A name that cannot be looked up
// carries none and fails again at each step that uses it.
Spelling foundSpelling(const Text& stored, const std::string& typed, std::string& lookedUp,
                       std::string& found, DirectoryListings& listings) {
    Spelling spelling = spellingFor(stored, typed);
    if (found.empty() || lookedUp != spelling.utf8) {
        lookedUp = spelling.utf8;
        found.clear();
        runStep([&] { found = resolveSpelling(spelling, listings); });
    }
    spelling.found = found;
    return spelling;
}

void overwriteSource(ProgramState& state) {
    state.destName = TEMP_FILE_NAME;
    state.destTyped.clear();
    state.tempPending = 1;
}

// The interactive prompts for the two file names. False when the source
// does not exist (after the message and a key).
bool askFileNames(ProgramState& state) {
    state.tempPending = 0;
    newLine();
    writeText("Current dir: ");
    writeText(currentDirectory());
    newLine();
    newLine();
    const PromptAnswer source = promptAnswer("Type file name: ", false, false);
    state.sourceName = source.field;
    state.sourceName = storedName(state.sourceName);
    state.sourceTyped = trimmedSpelling(source.typed);
    if (guardHolds([&] { return !fileExists(sourceSpelling()); })) {
        newLine();
        writeText("File does not exist");
        newLine();
        (void)waitKey();
        return false;
    }
    const PromptAnswer dest = promptAnswer("Type destination file name: ", false, false);
    state.destName = dest.field;
    state.destTyped = trimmedSpelling(dest.typed);
    // The source's name again, in any case; two names the program keeps as
    // the same text but typed with other characters are two names.
    if (trimLeft(state.destName).empty() ||
        (storedName(state.destName) == state.sourceName &&
         sameNameIgnoringCase(state.destTyped, state.sourceTyped))) {
        overwriteSource(state);
    }
    state.destName = storedName(state.destName);
    newLine();
    return true;
}

// Says why a job cannot be done before any file is opened; in an
// interactive run a key wait follows.
void abandonJob(const char* reason) {
    programState.tempPending = 0;
    tellJobFailureAndWait(reason);
}

}  // namespace

Text fallbackPassword() {
    const std::optional<Text> setting = environmentValue(FALLBACK_PASSWORD_VARIABLE);
    return setting && !setting->empty() ? *setting : Text(FALLBACK_PASSWORD);
}

Text tempFileName() { return upperCase(TEMP_FILE_NAME); }

Spelling sourceSpelling() {
    ProgramState& state = programState;
    DirectoryListings listings;
    const Spelling source = foundSpelling(state.sourceName, state.sourceTyped, state.sourceLookedUp,
                                          state.sourceFound, listings);
    // A destination named already is looked up with the source, so that a
    // directory both must be read in for is read once.
    if (state.tempPending == 0 && !state.destName.empty()) {
        (void)foundSpelling(state.destName, state.destTyped, state.destLookedUp, state.destFound,
                            listings);
    }
    return source;
}

Spelling destSpelling() {
    ProgramState& state = programState;
    DirectoryListings listings;
    return foundSpelling(state.destName, state.destTyped, state.destLookedUp, state.destFound,
                         listings);
}

bool askPassword(Text& password, std::string_view prompt) {
    const PromptAnswer answer = promptAnswer(prompt, true, true);
    if (answer.inputEnded) {
        abandonJob(NO_PASSWORD);
        return false;
    }
    const PasswordText typed = passwordFromSystem(answer.typed);
    if (answer.cut || typed.cut) {
        tellCommandLineNotice(PASSWORD_CUT_NOTICE);
    }
    if (typed.problem != PasswordProblem::None) {
        abandonJob(Text(passwordProblemMessage(typed.problem)).c_str());
        return false;
    }
    password = typed.bytes;
    if (password.empty()) {
        password = fallbackPassword();
    }
    return true;
}

bool setUpJob() {
    ProgramState& state = programState;
    if (state.commandLineMode == 0 && !askFileNames(state)) {
        return false;
    }
    // Another name of the source as the destination: overwrite it safely
    // instead of cutting the source to length 0 before it is read.
    if (state.tempPending == 0 &&
        jumpTaken([&] { return sameFile(sourceSpelling(), destSpelling()); })) {
        overwriteSource(state);
    }
    // The temporary file always has the one stored spelling, whichever way
    // the overwrite was asked for.
    if (state.tempPending == 1) {
        state.destName = tempFileName();
    }
    if (state.password1.empty()) {
        return askPassword(state.password1, "Your Password");
    }
    return true;
}

void replaceSourceWithTemp() {
    ProgramState& state = programState;
    state.tempPending = 0;
    // The job is let go at the end of this step, whatever it ends in.
    const std::shared_ptr<FileJob> job = std::move(state.pendingJob);
    state.pendingJob.reset();
    if (!job || !job->outputPending()) {
        return;  // the job ended before it had a result
    }
    const Placement placed = job->placeOutput(sourceSpelling(), SOURCE_COPY_INTERRUPTED);
    if (placed == Placement::Done) {
        return;
    }
    if (placed == Placement::SourceChanged) {
        tellJobFailureAndWait(SOURCE_CHANGED);
    } else if (placed == Placement::TargetUnchanged) {
        job->setOutputAside();
        tellJobFailureAndWait(SOURCE_NOT_REPLACED);
    } else {
        tellJobFailureAndWait(SOURCE_PARTLY_WRITTEN);
    }
}

}  // namespace quolt
