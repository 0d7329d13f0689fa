// A run of the Linux command line: the usage answers, the passwords, and
// the operation on every FILE in turn, each failure told with its file's
// name while the other files are still done.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linux_command_line.h"
#include "linux_passwords.h"
#include "read_ahead.h"
#include "tree_walk.h"

namespace quolt {

// Whether an unscramble is refused when its result reads neither as text
// nor as a known kind of file.
enum class ResultCheck { Checked, Unchecked };

// Does the command's operation on one FILE; returns why it could not be
// done, or "". fifo: whether FILE named a FIFO when the caller just looked
// (else it is looked at here). found: where a walk of a tree found FILE (a
// regular file), which the job then reaches through the directory it was
// found in, never by the path. spares: the block buffers the run keeps from
// one file to the next (none: the job's own).
std::string transformOneFile(const LinuxCommand& command, const RunPasswords& passwords,
                             const std::string& file, ResultCheck check,
                             std::optional<bool> fifo = std::nullopt,
                             const TreeEntry* found = nullptr, SpareBlocks* spares = nullptr);

// Runs the arguments after the program's name and returns the exit status:
// 0 when every FILE was done, 1 when any could not be, 2 for a usage error.
int runLinuxCommandLine(const std::vector<std::string>& arguments);

}  // namespace quolt
