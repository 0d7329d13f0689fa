// Change directory and list files.
#pragma once

namespace quolt {

void changeDirectoryCommand();
void listFilesCommand();

}  // namespace quolt
