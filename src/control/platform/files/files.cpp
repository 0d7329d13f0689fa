// Files and directories on Linux: the program's two file numbers over system
// descriptors, and its names resolved as name_resolution.h describes.
#include "files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "descriptor_io.h"
#include "file_identity.h"
#include "link_rules.h"
#include "name_resolution.h"
#include "operation_failure.h"
#include "path_files.h"
#include "system_text.h"
#include "text.h"

namespace quolt {

namespace {

// readBytes reads at most this much per system call.
constexpr int64_t READ_CHUNK_BYTES = int64_t{1} << 21;

enum class FileMode { byteMode, outputMode };

struct OpenFile {
    int descriptor = -1;                 // the system's descriptor; -1 while the number is free
    FileMode mode = FileMode::byteMode;  // byte mode (openBinary) or output mode (adopted)
    bool privateCopy = false;            // a private copy without a name, read once
};

// The files the program has open.
struct FileTable {
    OpenFile files[MAX_OPEN_FILES];  // file number n is files[n - 1]
};

FileTable fileTable;

bool validFileNumber(int fileNumber) { return fileNumber >= 1 && fileNumber <= MAX_OPEN_FILES; }

OpenFile& tableEntry(int fileNumber) {
    return fileTable.files[static_cast<std::size_t>(fileNumber - 1)];
}

// The entry of an open file; fails when the number is not open.
OpenFile& openEntry(int fileNumber) {
    if (!validFileNumber(fileNumber) || tableEntry(fileNumber).descriptor < 0) {
        throw OperationFailure{};
    }
    return tableEntry(fileNumber);
}

// The system path of a file about to be opened under fileNumber, as the
// user typed its name; fails when the number is in use or the name cannot
// name a file.
std::string spellingToOpen(int fileNumber, const Spelling& name) {
    if (!validFileNumber(fileNumber) || tableEntry(fileNumber).descriptor >= 0 ||
        name.utf8.empty() || hasWildcard(name.utf8)) {
        throw OperationFailure{};
    }
    return resolveSpelling(name);
}

// The system path of the directory a name's last component is in, taken
// from the path found for the whole name when there is one (its components
// are matched the same way, so that is the same directory).
std::string directoryPathOf(const Spelling& name, const NameParts& parts) {
    if (name.found.empty()) {
        return resolveSpelling(Spelling{parts.directory});
    }
    const std::size_t slash = name.found.rfind('/');
    return slash == std::string::npos ? "." : name.found.substr(0, slash + 1);
}

bool ownerWriteClear(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// What the path names, links followed; none when nothing is there.
std::optional<struct stat> statusOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

// Opens a regular file without waiting for a partner (a FIFO's other end):
// anything else is refused; the descriptor then blocks as usual. Fails when
// the system refuses.
int openFileDescriptor(const std::string& path, int flags, mode_t permissions = 0666) {
    OwnedDescriptor descriptor{openRetrying(path.c_str(), flags | O_NONBLOCK, permissions)};
    struct stat info {};
    if (!descriptor.isOpen() || fstat(descriptor.get(), &info) != 0) {
        raiseSystemFailure();
    }
    if (!S_ISREG(info.st_mode)) {
        throw OperationFailure{};
    }
    const int status = fcntl(descriptor.get(), F_GETFL);
    if (status < 0 || fcntl(descriptor.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        raiseSystemFailure();
    }
    return descriptor.release();
}

void refuseDirectory(const std::optional<struct stat>& info) {
    if (info && S_ISDIR(info->st_mode)) {
        throw OperationFailure{};
    }
}

// What is already at the path of a file about to be opened; fails for a
// directory.
std::optional<struct stat> existingFile(const std::string& path) {
    std::optional<struct stat> info = statusOf(path);
    refuseDirectory(info);
    return info;
}

void enterIntoTable(int fileNumber, int descriptor, FileMode mode) {
    OpenFile& entry = tableEntry(fileNumber);
    entry.descriptor = descriptor;
    entry.mode = mode;
}

// The resolved path, or none for a name on a drive that does not exist.
std::optional<std::string> pathIfResolvable(const Spelling& name) {
    std::string path;
    if (!stepCompleted([&] { path = resolveSpelling(name); })) {
        return std::nullopt;
    }
    return path;
}

void adoptDescriptor(int fileNumber, int descriptor, FileMode mode) {
    OwnedDescriptor owned{descriptor};
    if (!validFileNumber(fileNumber) || tableEntry(fileNumber).descriptor >= 0) {
        throw OperationFailure{};
    }
    enterIntoTable(fileNumber, owned.release(), mode);
}

}  // namespace

void openBinary(int fileNumber, const Spelling& name) {
    const std::string path = spellingToOpen(fileNumber, name);
    const std::optional<struct stat> existing = existingFile(path);
    int descriptor = -1;
    if (existing && ownerWriteClear(*existing)) {
        descriptor = openFileDescriptor(path, O_RDONLY);
    } else if (const std::optional<OperationFailure> failure = failureOf(
                   [&] { descriptor = openFileDescriptor(path, O_RDWR | O_CREAT, 0666); })) {
        const bool writingRefused =
            failure->error == EACCES || failure->error == EPERM || failure->error == EROFS;
        if (!existing || !writingRefused) {
            throw OperationFailure{};
        }
        descriptor = openFileDescriptor(path, O_RDONLY);
    }
    enterIntoTable(fileNumber, descriptor, FileMode::byteMode);
}

void openSourceFile(int fileNumber, const Spelling& name) {
    const std::string path = spellingToOpen(fileNumber, name);
    // Refused as the system refuses a link its rule does not follow.
    const LinkWalk walk = walkLinks(path);
    if (walk.verdict == LinkVerdict::Refused) {
        throw OperationFailure{EACCES};
    }
    OwnedDescriptor source{openFileDescriptor(path, O_RDONLY)};
    if (!openedWhatWasWalked(walk, source.get())) {
        throw OperationFailure{EACCES};
    }
    enterIntoTable(fileNumber, source.release(), FileMode::byteMode);
}

void readSourceAsStreamWhenSizeUnknown(int fileNumber) {
    OpenFile& entry = openEntry(fileNumber);
    InputFile input{OwnedDescriptor{ownCopyOf(entry.descriptor)}, 0};
    if (!input.descriptor.isOpen()) {
        throw OperationFailure{};
    }
    readAsStreamWhenSizeUnknown(input);
    close(entry.descriptor);
    entry.descriptor = input.descriptor.release();
    entry.privateCopy = input.privateCopy;
}

void adoptOutputDescriptor(int fileNumber, int descriptor) {
    adoptDescriptor(fileNumber, descriptor, FileMode::outputMode);
}

void adoptInputDescriptor(int fileNumber, int descriptor, bool privateCopy) {
    adoptDescriptor(fileNumber, descriptor, FileMode::byteMode);
    tableEntry(fileNumber).privateCopy = privateCopy;
}

bool isPrivateCopy(int fileNumber) { return openEntry(fileNumber).privateCopy; }

Text readBytes(int fileNumber, int64_t count) {
    const OpenFile& entry = openEntry(fileNumber);
    if (entry.mode != FileMode::byteMode || count < 0) {
        throw OperationFailure{};
    }
    // The buffer grows a chunk at a time, so that a large count on a small
    // file costs no more than the file.
    Text bytes;
    std::size_t had = 0;
    while (static_cast<int64_t>(had) < count) {
        const auto wanted =
            static_cast<std::size_t>(std::min(count - static_cast<int64_t>(had), READ_CHUNK_BYTES));
        bytes.resize(had + wanted);
        const ssize_t got = readRetrying(entry.descriptor, bytes.data() + had, wanted);
        if (got < 0) {
            // What was read before the error is handed over; the next call
            // meets the error again.
            if (had == 0) {
                throw OperationFailure{};
            }
            break;
        }
        if (got == 0) {
            break;
        }
        had += static_cast<std::size_t>(got);
    }
    bytes.resize(had);
    return bytes;
}

void writeBytes(int fileNumber, std::string_view bytes) {
    const OpenFile& entry = openEntry(fileNumber);
    if (entry.mode != FileMode::outputMode) {
        throw OperationFailure{};
    }
    // A full disk, a file grown too large or a device gone refuses them.
    writeAllOrFail(entry.descriptor, bytes);
}

int64_t fileLength(int fileNumber) {
    struct stat info {};
    if (fstat(openEntry(fileNumber).descriptor, &info) != 0) {
        throw OperationFailure{};
    }
    return static_cast<int64_t>(info.st_size);
}

int fileDescriptor(int fileNumber) { return openEntry(fileNumber).descriptor; }

void closeFile(int fileNumber) {
    if (!validFileNumber(fileNumber) || tableEntry(fileNumber).descriptor < 0) {
        return;
    }
    close(tableEntry(fileNumber).descriptor);
    tableEntry(fileNumber) = OpenFile{};
}

void closeAllFiles() {
    for (int fileNumber = 1; fileNumber <= MAX_OPEN_FILES; ++fileNumber) {
        closeFile(fileNumber);
    }
}

bool fileExists(const Text& name) {
    if (name.empty()) {
        return false;  // names no file (only a name ending in ":" or "\" names a directory)
    }
    const NameParts parts = splitLastComponent(name);
    if (parts.last.empty() || hasWildcard(parts.last)) {
        const std::vector<DirectoryEntry> entries = matchingEntries(name);
        return std::any_of(entries.begin(), entries.end(), [](const DirectoryEntry& entry) {
            return !entry.hidden && !entry.system && !entry.isDirectory;
        });
    }
    return fileExists(spellingOf(name));
}

bool fileExists(const Spelling& name) {
    // The separators and the drive are plain ASCII, so the spelling splits
    // as a program name does.
    const NameParts parts = splitLastComponent(name.utf8);
    if (parts.last.empty() || hasWildcard(parts.last)) {
        return fileExists(cp437FromSystem(name.utf8));
    }
    const std::optional<struct stat> directory = statusOf(directoryPathOf(name, parts));
    if (!directory || !S_ISDIR(directory->st_mode)) {
        throw OperationFailure{};
    }
    const std::string path = resolveSpelling(name);
    const std::size_t slash = path.rfind('/');
    const bool hidden = path[slash == std::string::npos ? 0 : slash + 1] == '.';
    const std::optional<struct stat> file = statusOf(path);
    return file && S_ISREG(file->st_mode) && !hidden;
}

Text currentDirectory() {
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "C:\\";  // the working directory is gone; its root remains
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    Text directory = "C:\\" + cp437FromSystem(std::string_view(buffer).substr(1));
    std::replace(directory.begin(), directory.end(), '/', '\\');
    return directory;
}

void changeDrive(const Text& drive) {
    if (drive.empty()) {
        throw OperationFailure{};
    }
    const unsigned char letter = upperCaseByte(static_cast<unsigned char>(drive.front()));
    // C is the only drive; the other letters exist as names only.
    if (letter < 'A' || letter > 'Z') {
        throw OperationFailure{};
    }
}

void changeDirectory(const Text& path) {
    if (path.empty() || hasWildcard(path) || chdir(resolveName(path).c_str()) != 0) {
        throw OperationFailure{};
    }
}

std::string systemPath(const Text& name) { return resolveName(name); }

bool sameFile(const Text& first, const Text& second) {
    return sameFile(spellingOf(first), spellingOf(second));
}

bool sameFile(const Spelling& first, const Spelling& second) {
    const std::optional<std::string> firstPath = pathIfResolvable(first);
    const std::optional<std::string> secondPath = pathIfResolvable(second);
    if (!firstPath || !secondPath) {
        return false;
    }
    const std::optional<struct stat> a = statusOf(*firstPath);
    const std::optional<struct stat> b = statusOf(*secondPath);
    return a && b && sameInode(*a, *b);
}

bool isReadOnlyFile(const Text& name) { return isReadOnlyFile(spellingOf(name)); }

bool isReadOnlyFile(const Spelling& name) {
    const std::optional<std::string> path = pathIfResolvable(name);
    if (!path) {
        return false;
    }
    const std::optional<struct stat> info = statusOf(*path);
    return info && ownerWriteClear(*info);
}

FileKind fileKindOf(const Spelling& name) {
    std::string path;
    struct stat info {};
    if (!stepCompleted([&] { path = resolveSpelling(name); }) || stat(path.c_str(), &info) != 0) {
        return FileKind::Missing;
    }
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
}

mode_t openBitsOf(const Spelling& name) {
    std::string path;
    struct stat info {};
    if (!stepCompleted([&] { path = resolveSpelling(name); }) || stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 077;
}

bool mayWriteInPlace(const Spelling& name) {
    std::string path;
    return stepCompleted([&] { path = resolveSpelling(name); }) &&
           mayWriteInPlaceAt(AT_FDCWD, path, 0);
}

bool mayWriteInPlaceAt(int directoryFd, const std::string& entry, int lookFlags) {
    if (faccessat(directoryFd, entry.c_str(), W_OK, AT_EACCESS | lookFlags) != 0) {
        return false;
    }
    // The file's own attributes where its file system reports them, without
    // opening it; else its flags, through an open descriptor.
    struct statx attributes {};
    constexpr auto LOCKED_ATTRIBUTES = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if (statx(directoryFd, entry.c_str(), AT_STATX_SYNC_AS_STAT | lookFlags, STATX_MODE,
              &attributes) == 0 &&
        (attributes.stx_attributes_mask & LOCKED_ATTRIBUTES) == LOCKED_ATTRIBUTES) {
        return (attributes.stx_attributes & LOCKED_ATTRIBUTES) == 0;
    }
    const int noFollow = (lookFlags & AT_SYMLINK_NOFOLLOW) != 0 ? O_NOFOLLOW : 0;
    const OwnedDescriptor file{
        openAtRetrying(directoryFd, entry.c_str(), O_RDONLY | O_NONBLOCK | noFollow)};
    int flags = 0;
    // A file system without these flags has no such files.
    if (!file.isOpen() || ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) {
        return true;
    }
    return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0;
}

}  // namespace quolt
