// The process's own id and effective user, kept once asked.
#include "process_identity.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quolt {
namespace {

// A child made by fork is another process: what its parent kept is not
// its own id (the names of the files beside others carry it).
TEST(ProcessIdentity, IsTheSystemsAndAForkedChildHasItsOwn) {
    EXPECT_EQ(ownProcessId(), getpid());
    EXPECT_EQ(effectiveUserId(), geteuid());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(ownProcessId() == getpid() && effectiveUserId() == geteuid() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ownProcessId(), getpid());
}

}  // namespace
}  // namespace quolt
