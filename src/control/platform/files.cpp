// Placeholder file services.
#include "control/platform/files.h"

#include "control/error_policy.h"

namespace quolt {

// Fails before looking at its arguments, so no file number becomes open here.
void openBinary(int, const Text&) { throw OperationFailure{}; }
void openOutput(int, const Text&) { throw OperationFailure{}; }
Text readBytes(int, int64_t) { throw OperationFailure{}; }
void writeBytes(int, std::string_view) { throw OperationFailure{}; }
int64_t fileLength(int) { throw OperationFailure{}; }
int fileDescriptor(int) { throw OperationFailure{}; }
void openOutputExclusive(int, const Text&) { throw OperationFailure{}; }
void syncFile(int) { throw OperationFailure{}; }
// Returns quietly even for a number that was never opened, so cleanup after a failure does not
// throw again.
void closeFile(int) {}
void closeAllFiles() {}
void deleteFile(const Text&) { throw OperationFailure{}; }
void renameFile(const Text&, const Text&) { throw OperationFailure{}; }
bool fileExists(const Text&) { throw OperationFailure{}; }
Text currentDirectory() { return "C:\\"; }
void changeDrive(const Text&) { throw OperationFailure{}; }
void changeDirectory(const Text&) { throw OperationFailure{}; }
// The name passes through unchanged; regularFileBehind gives it to realpath, which takes a
// relative one from the working directory.
std::string systemPath(const Text& name) { return name; }
// False even for two equal names; replaceFileWith compares device and inode numbers itself.
bool sameFile(const Text&, const Text&) { return false; }
bool isReadOnlyFile(const Text&) { return false; }

}  // namespace quolt
