// quolt --recover: the passwords that fit what is known of a scrambled
// file's original, told on standard output, the best one written for
// --password-file to read (--password-out), and the file unscrambled with
// it (-o).
#pragma once

#include "linux_command_line.h"

namespace quolt {

// Returns the exit status: 0 when one password (or pair, or several giving
// the very same file) remains once the file each gives is judged, 1 when
// none or several do, the evidence cannot decide, or the file does not look
// scrambled (nothing is written then), 2 when the evidence cannot be used.
int runRecovery(const LinuxCommand& command);

}  // namespace quolt
