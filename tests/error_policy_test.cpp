// The error policy: what a failing step does in each of its three forms.
#include "error_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_codes.h"
#include "text.h"

namespace quolt {
namespace {

TEST(ErrorPolicy, PlainStepIsAbandonedWhereItFailedAndTheProgramGoesOn) {
    std::string trail;
    runStep([&] {
        trail += "a";
        (void)test::charFromCode(256);  // fails
        trail += "b";
    });
    trail += "c";
    EXPECT_EQ(trail, "ac");
}

TEST(ErrorPolicy, FailedAssignmentKeepsTheOldValue) {
    Text target = "old";
    assignOrKeep(target, [] { return midPart("abc", 0); });
    EXPECT_EQ(target, "old");
    assignOrKeep(target, [] { return midPart("abc", 2); });
    EXPECT_EQ(target, "bc");
}

TEST(ErrorPolicy, FailingGuardRunsTheBlockAndFailingJumpTestDoesNotJump) {
    const auto failing = [] { return test::charCode("") == 0; };
    EXPECT_TRUE(guardHolds(failing));
    EXPECT_FALSE(jumpTaken(failing));
    // Tests that complete decide as they come out.
    EXPECT_TRUE(guardHolds([] { return true; }));
    EXPECT_FALSE(guardHolds([] { return false; }));
    EXPECT_TRUE(jumpTaken([] { return true; }));
    EXPECT_FALSE(jumpTaken([] { return false; }));
}

TEST(ErrorPolicy, EndingTheProgramIsNotAFailureAndPassesEveryHelper) {
    EXPECT_THROW(runStep([] { throw ProgramEnded{3}; }), ProgramEnded);
    EXPECT_THROW((void)guardHolds([]() -> bool { throw ProgramEnded{0}; }), ProgramEnded);
}

}  // namespace
}  // namespace quolt
