// The unfinished outputs a run removes should it end by a signal (or run out
// of memory), and the one line it leaves on standard error then.
//
// Entries are a directory descriptor and a name in that directory, so that
// removal works at any depth. Everything here that a signal handler calls is
// async-signal-safe.
#pragma once

#include <string_view>

namespace quolt {

// Entry slots: the temporary file and a copy being made beside its target.
constexpr int CLEANUP_SLOTS = 2;

// Registers the file `name` in the directory `directoryFd` (AT_FDCWD for
// the working directory) under slot for removal; a name that does not fit is
// not registered at all, since a cut one could name another file.
void registerOutputForRemoval(int slot, int directoryFd, std::string_view name);
void unregisterOutput(int slot);

// A line written to standard error if the run is ended now; "" for none.
void setInterruptNotice(std::string_view line);

// Removes every registered output and writes the notice. Async-signal-safe.
void removeRegisteredOutputs();

}  // namespace quolt
