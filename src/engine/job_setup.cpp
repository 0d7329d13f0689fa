#include "engine/job_setup.h"

namespace quolt {

Text fallbackPassword() { return FALLBACK_PASSWORD; }
bool setUpJob() { return false; }
void replaceSourceWithTemp() {}

}  // namespace quolt
