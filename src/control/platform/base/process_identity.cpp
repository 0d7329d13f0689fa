#include "process_identity.h"

#include <pthread.h>
#include <unistd.h>

namespace quolt {
namespace {

// What has been asked of the system so far; only the main thread asks.
struct ProcessIdentity {
    bool known = false;
    bool forkWatched = false;  // a child forgets what its parent knew
    pid_t pid = 0;
    uid_t effectiveUser = 0;
};

ProcessIdentity identity;

void forgetInChild() { identity.known = false; }

const ProcessIdentity& knownIdentity() {
    if (!identity.known) {
        if (!identity.forkWatched) {
            identity.forkWatched = pthread_atfork(nullptr, nullptr, forgetInChild) == 0;
        }
        identity.pid = getpid();
        identity.effectiveUser = geteuid();
        // Without the fork watch, every question goes to the system.
        identity.known = identity.forkWatched;
    }
    return identity;
}

}  // namespace

pid_t ownProcessId() { return knownIdentity().pid; }

uid_t effectiveUserId() { return knownIdentity().effectiveUser; }

}  // namespace quolt
