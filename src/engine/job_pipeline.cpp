#include "job_pipeline.h"

#include "files.h"
#include "pass_runner.h"

namespace quolt {
namespace {

constexpr int SOURCE_FILE = 1;
constexpr int DESTINATION_FILE = 2;

}  // namespace

std::string runJobPipeline(FileJob& job, const JobRequest& request, const JobSteps& steps,
                           SpareBlocks& spares) {
    std::string reason = steps.openSource(job);
    if (reason.empty()) {
        reason = steps.openOutput(job);
    }
    int64_t length = 0;
    if (reason.empty()) {
        reason = steps.sourceLength(length);
    }
    if (!reason.empty()) {
        return reason;
    }
    std::string resultStart;
    const char* failure =
        transformBlocks(request.direction, *request.password1, request.password2, length,
                        request.echo, spares, request.guard ? &resultStart : nullptr);
    closeFile(DESTINATION_FILE);
    closeFile(SOURCE_FILE);
    reason = steps.checkJob(job, failure);
    if (reason.empty() && request.guard) {
        reason = request.guard(resultStart, length);
    }
    return reason.empty() ? steps.place(job) : reason;
}

std::string holdTakingTurns(FileJob& job, const SourceOpening& opening) {
    bool told = false;
    for (;;) {
        if (opening.claimFirst) {
            const std::string reason = opening.claimFirst(job);
            if (!reason.empty()) {
                return reason;
            }
        }
        const SourceHold hold = opening.openAndHold(job);
        if (hold == SourceHold::Held) {
            return "";
        }
        // Let go of everything, wait while another job works on the file,
        // then open it afresh: the file the name carries now.
        opening.letGo();
        job.discardOutput();
        if (hold == SourceHold::Busy) {
            if (!told) {
                opening.tellWaiting();
                told = true;
            }
            job.source().waitForHolder();
        }
    }
}

}  // namespace quolt
