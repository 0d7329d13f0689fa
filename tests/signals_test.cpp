// Ending signals held back while an output is made and registered.
#include "signals.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <stdexcept>

namespace quolt {
namespace {

bool heldBack(int signal) {
    sigset_t now;
    EXPECT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &now), 0);
    return sigismember(&now, signal) == 1;
}

// One within another (a name given and a rename, as one step) holds them
// back until the outermost ends, however the inner one ends.
TEST(InterruptsDeferred, OneWithinAnotherHoldsBackUntilTheOutermostEnds) {
    ASSERT_FALSE(heldBack(SIGTERM));
    {
        const InterruptsDeferred outer;
        EXPECT_TRUE(heldBack(SIGTERM));
        { const InterruptsDeferred inner; }
        EXPECT_TRUE(heldBack(SIGTERM));
        try {
            const InterruptsDeferred inner;
            throw std::runtime_error("a step failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(heldBack(SIGTERM));
    }
    EXPECT_FALSE(heldBack(SIGTERM));
    {
        const InterruptsDeferred again;
        EXPECT_TRUE(heldBack(SIGTERM));
    }
    EXPECT_FALSE(heldBack(SIGTERM));
    EXPECT_FALSE(heldBack(SIGSEGV));  // the program's own faults never wait
}

}  // namespace
}  // namespace quolt
