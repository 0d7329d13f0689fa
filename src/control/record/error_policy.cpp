#include "error_policy.h"

namespace quolt {

void armErrorPolicy() {}

}  // namespace quolt
