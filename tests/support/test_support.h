// Shared fixtures for the tests: a scratch directory, files in it, and runs
// of the real program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quolt {
class Console;
}

namespace quolt::test {

// A fresh directory that is the working directory while the object lives,
// with a fresh console (console.h) that is the live one meanwhile, its keys
// ended; the previous working directory and the program's state are
// restored and the directory is removed afterwards.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::unique_ptr<Console> console_;  // the live console while the directory lives
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Writes bytes to a file (relative to the working directory or absolute).
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The whole content of a file; throws when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Bytes of the given length with every value from 0 to 255 in turn.
std::string everyByte(std::size_t length);

// What a run of build/quolt gave.
struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the program with the given arguments (each passed as one argument),
// standard input fed from stdinBytes (then closed), in the given working
// directory, with extra environment settings "NAME=value" added.
RunResult runQuolt(const std::vector<std::string>& arguments, const std::string& stdinBytes = "",
                   const std::filesystem::path& workingDirectory = ".",
                   const std::vector<std::string>& environment = {});

// How a run is started, beyond its arguments.
struct RunSetup {
    std::string stdinBytes;                        // fed to standard input, which then ends
    std::filesystem::path workingDirectory = ".";  // where it runs
    std::vector<std::string> environment;          // "NAME=value" settings added
    std::vector<std::string> prefix;               // a program it runs through (setpriv ...)
    bool closeStandardInput = false;               // started with <&-
    bool closeStandardOutput = false;              // started with >&-
    long long fileSizeLimit = -1;                  // RLIMIT_FSIZE in bytes; -1 for none
    long long memoryLimit = -1;                    // RLIMIT_AS in bytes; -1 for none
    int killAfterSeconds = 120;                    // a run that hangs is killed then
};

// Runs the program as setup says; what it gave.
RunResult runQuoltWith(const std::vector<std::string>& arguments, const RunSetup& setup);

// Starts the program in the background with one argument (an old command
// line's tail), standard input on /dev/null, standard output and error on
// the descriptors given (-1: /dev/null), for a test that stops or kills it
// at a moment of its own; the caller waits for it. Returns its process id.
pid_t startQuolt(const std::string& tail, int outputFd = -1, int errorFd = -1);

// The same with any arguments (each one argument), extra environment
// settings "NAME=value", and standard input on inputFd (-1: /dev/null).
pid_t startQuoltWith(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, int outputFd = -1,
                     int errorFd = -1, int inputFd = -1);

// Waits, up to a generous deadline, until the process has read some of the
// file (a descriptor it holds on it is past the start). False when it never
// did: it ended first, or the deadline passed.
bool waitUntilReading(pid_t pid, const std::filesystem::path& file);

// The same until it has written into the file (a descriptor open for
// writing only is past the start).
bool waitUntilWriting(pid_t pid, const std::filesystem::path& file);
bool waitUntilAt(pid_t pid, const std::filesystem::path& file, bool writing);

// True while the process is in the middle of reading the file: a
// descriptor it holds on it is past the start and short of length.
bool stillReading(pid_t pid, const std::filesystem::path& file, long long length);

// Waits, up to a generous deadline, until the file holds the text.
bool waitForText(const std::filesystem::path& file, const std::string& text);

// True when no temporary file of the program is in dir: QUOLT.FM0 in any
// case, or a file made beside a destination (".quolt-").
bool noTemporaryFileIn(const std::filesystem::path& dir);

// One step of a conversation on a terminal: wait until the program has
// written `expect` (after what the previous step waited for), then type
// `type`.
struct TerminalStep {
    std::string expect;
    std::string type;
};

// Runs the program on a pseudo-terminal of 80x25 that is its controlling
// terminal and its standard input, output and error, going through the
// steps; out holds everything the terminal received. A step whose text does
// not come within a generous deadline fails the run (status -1).
RunResult runQuoltOnTerminal(const std::vector<std::string>& arguments,
                             const std::vector<TerminalStep>& steps = {},
                             const std::vector<std::string>& environment = {});

// Runs a shell script (sh -c) in the working directory, with the variable Q
// naming the program; its standard input is empty.
RunResult runShell(const std::string& script);

// The names in the working directory, sorted.
std::vector<std::string> namesHere();

// Path of the built program.
std::string quoltBinary();

}  // namespace quolt::test
