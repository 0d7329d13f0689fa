#include "ui/directory_commands.h"

namespace quolt {

void changeDirectoryCommand() {}
void listFilesCommand() {}

}  // namespace quolt
