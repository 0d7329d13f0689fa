#include "ui/file_viewer.h"

namespace quolt {

void viewFile() {}

}  // namespace quolt
