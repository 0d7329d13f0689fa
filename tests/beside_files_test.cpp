// Files a job names beside others: held and marked while under way, and
// removed by a later run's sweep only once the job that made them is gone.
#include "beside_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "file_places.h"
#include "support/fault_fixtures.h"
#include "support/test_support.h"

namespace quolt {
namespace {

namespace fs = std::filesystem;

// Runs a sweep of the working directory in a process of its own, as the
// next run would (each run sweeps a directory once).
void sweepAsAnotherRun() {
    const pid_t sweeper = fork();
    if (sweeper == 0) {
        removeLeftoversOfEndedJobs(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        _exit(0);
    }
    int status = 0;
    waitpid(sweeper, &status, 0);
}

TEST(BesideFiles, AJobsNamedFileStaysWhileItLivesAndGoesOnceItIsKilled) {
    test::ScratchDirectory scratch;
    std::array<int, 2> report{};
    std::array<int, 2> hold{};
    ASSERT_EQ(pipe(report.data()), 0);
    ASSERT_EQ(pipe(hold.data()), 0);
    const pid_t job = fork();
    if (job == 0) {
        std::string name;
        const OwnedDescriptor file = createNamedBeside(AT_FDCWD, 0, name);
        name += '\n';
        (void)!write(report[1], name.data(), name.size());
        char wait = 0;
        (void)!read(hold[0], &wait, 1);  // until killed
        _exit(0);
    }
    close(report[1]);
    close(hold[0]);
    std::string name;
    char c = 0;
    while (read(report[0], &c, 1) == 1 && c != '\n') {
        name += c;
    }
    close(report[0]);
    ASSERT_EQ(name.rfind(".quolt-part-", 0), 0U) << name;
    EXPECT_EQ(name.size(), std::string(".quolt-part-").size() + 16);
    EXPECT_EQ(test::statusOf(name).st_mode & 07777, 01600U);

    sweepAsAnotherRun();
    EXPECT_TRUE(fs::exists(name)) << "removed while its job lived";

    kill(job, SIGKILL);
    waitpid(job, nullptr, 0);
    close(hold[1]);
    sweepAsAnotherRun();
    EXPECT_FALSE(fs::exists(name)) << "left behind by a killed job";
}

TEST(BesideFiles, AFileMarkedCompleteStaysAfterItsJob) {
    test::ScratchDirectory scratch;
    std::string name;
    {
        const OwnedDescriptor file = createNamedBeside(AT_FDCWD, 0, name);
        unmarkBesideFile(file.get());
    }
    sweepAsAnotherRun();
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(test::statusOf(name).st_mode & 07777, 0600U);
}

}  // namespace
}  // namespace quolt
