// One job, whichever front end asks for it: the source opened and held, the
// output opened, the transform, the checks of the result, its placement, in
// that order. A front end says what it wants (the record) and how it does
// the steps it does its own way (the steps); the sequence, the taking of
// turns with other jobs on one source, the transform and the guard are the
// same for all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "file_job.h"
#include "read_ahead.h"
#include "text.h"
#include "transform.h"

namespace quolt {

// The check a complete result passes before it takes its place, given its
// first bytes and the source's length: why it may not, or "".
using ResultGuard = std::function<std::string(std::string_view resultStart, int64_t length)>;

// What a front end wants of one job.
struct JobRequest {
    Direction direction = Direction::Scramble;
    const Text* password1 = nullptr;
    const Text* password2 = nullptr;  // the second password; none for one
    bool echo = false;                // the result's glyphs shown as it is written
    ResultGuard guard;                // none: every complete result goes on to its place
};

// The steps a front end does its own way. Each returns why the job cannot
// go on, or "".
struct JobSteps {
    // Opens the source as file 1, held by the job (holdTakingTurns).
    std::function<std::string(FileJob&)> openSource;
    // Opens where the result goes as file 2.
    std::function<std::string(FileJob&)> openOutput;
    // The length of the source, once both files are open.
    std::function<std::string(int64_t& length)> sourceLength;
    // Once the transform has ended, both files closed: failure is its reason
    // (nullptr when it completed). What the front end checks of the job
    // before the guard judges the result; it may end the run.
    std::function<std::string(FileJob&, const char* failure)> checkJob;
    // Puts the complete result in its place (or keeps it for that).
    std::function<std::string(FileJob&)> place;
};

// Runs the job's steps in order and returns the first reason it could not
// go on, or "" once its result has taken its place (or waits for it).
std::string runJobPipeline(FileJob& job, const JobRequest& request, const JobSteps& steps,
                           SpareBlocks& spares);

// How a front end opens and holds its source, for holdTakingTurns.
struct SourceOpening {
    // What must be claimed first, each round: the temporary file of an
    // overwrite (its lock comes before the source's); none when empty.
    // Returns why the job cannot go on, or "".
    std::function<std::string(FileJob&)> claimFirst;
    // Opens the source and tries to hold it in the job. Raises when it
    // cannot be opened or held.
    std::function<SourceHold(FileJob&)> openAndHold;
    // Closes what openAndHold opened, when the source was not held.
    std::function<void()> letGo;
    // Tells, once, that the job waits for another job's source.
    std::function<void()> tellWaiting;
};

// Opens and holds the source, taking turns with other jobs: a source
// another job holds is let go with everything the job opened, waited for,
// and opened afresh; so is one whose name came to carry another file. Never
// waits for a lock while it holds another. Returns claimFirst's reason, or
// "" once the source is held. Fails as openAndHold does.
std::string holdTakingTurns(FileJob& job, const SourceOpening& opening);

}  // namespace quolt
