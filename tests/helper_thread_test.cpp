// A helper thread's work that fails: the failure reaches the thread that
// joins it, instead of ending the program.
#include "helper_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "operation_failure.h"

namespace quolt {
namespace {

TEST(HelperThread, WhatItsWorkLetsOutIsRaisedByTheJoin) {
    HelperThread helper;
    ASSERT_TRUE(helper.start([] { throw std::bad_alloc(); }));
    EXPECT_THROW(helper.join(), std::bad_alloc);
    EXPECT_FALSE(helper.running());
    helper.join();  // raised once: a second join has nothing to wait for

    ASSERT_TRUE(helper.start([] { throw OperationFailure{5}; }));
    try {
        helper.join();
        ADD_FAILURE() << "the work's failure was lost";
    } catch (const OperationFailure& failure) {
        EXPECT_EQ(failure.error, 5);
    }
}

TEST(HelperThread, ItsEndWithoutAJoinDropsTheFailure) {
    std::atomic<bool> ran{false};
    {
        HelperThread helper;
        ASSERT_TRUE(helper.start([&ran] {
            ran = true;
            throw std::bad_alloc();
        }));
    }
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quolt
