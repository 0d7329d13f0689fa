// Who this process is: its id and its effective user, asked of the system
// once and kept, since the program never changes them. A child made by
// fork asks again, as its id is its own.
#pragma once

#include <sys/types.h>

namespace quolt {

pid_t ownProcessId();
uid_t effectiveUserId();

}  // namespace quolt
