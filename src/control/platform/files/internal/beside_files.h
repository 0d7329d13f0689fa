// The names and marks of the files a job gives a name beside others (a
// destination's new file where the file system has no unnamed files, a
// copy beside a source on another file system), and the sweep of those a
// killed job left.
//
// Such a file is named ".quolt-part-" and 16 random hexadecimal digits, a
// name no user would choose. From its creation until it is complete, the
// job holds it under a lock (flock on the open file, which goes with the
// last descriptor of the job: a kill lets go of it too) and it carries the
// mark of an output under way, mode 1600 (the sticky bit, which a user
// never sets on a file). A complete result set aside loses the mark. The
// sweep removes a file only when all of that proves it a killed job's: the
// name, this user's regular file with one link, the mark, and a lock it can
// take. A live job anywhere, in another PID namespace too, holds its lock;
// files named otherwise (by older versions, or by a user) stay.
#pragma once

#include <string>

namespace quolt {

// A fresh name for a file beside others.
std::string besideName();

// Makes the file just created as fd (empty, mode 0600) a job's output
// under way: takes its lock, then gives it the mark where the file system
// keeps it. Fails: the lock cannot be taken.
void claimBesideFile(int fd);

// Takes the mark of an output under way off a named file that now holds a
// complete result, so that no sweep removes it. Never fails.
void unmarkBesideFile(int fd);

// Removes the files of killed jobs from the directory (as above), once a
// run for each directory. Never fails.
void removeLeftoversOfEndedJobs(int directoryFd);

}  // namespace quolt
