#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "console.h"
#include "program_state.h"
#include "support/console_support.h"
#include "support/pty_run.h"

extern char** environ;

namespace quolt::test {

ScratchDirectory::ScratchDirectory()
    : console_(std::make_unique<Console>()), previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quolt-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    std::filesystem::current_path(path_);
    resetProgramState();
    scriptKeys("");
}

// The file system calls report into ignored instead of throwing, since an exception leaving a
// destructor would end the test process. The directory is left before it is removed.
ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    // Make everything removable again (tests clear write bits).
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Setting permissions follows a symbolic link and would change its target, perhaps outside
        // the scratch directory. A directory gets its bits back before the iterator steps into it,
        // so the walk can enter one a test had closed.
        if (!it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
    resetProgramState();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check serves for the open too: a stream that failed to open stays failed through the
    // write.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // The stream buffer is read unformatted, so blanks, line ends and zero bytes all arrive.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string everyByte(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // Index 255 gives 0xFF and index 256 starts again at 0x00; a length below 256 leaves out
        // the higher values.
        bytes[i] = static_cast<char>(static_cast<unsigned char>(i % 256));
    }
    return bytes;
}

std::string quoltBinary() { return QUOLT_BINARY; }

namespace {

// Does a single read, called once poll has reported the descriptor. End of file and an error both
// clear open, which is what lets the loop in runQuoltWith finish; whatever exceeds the buffer is
// left for the next round.
void drainInto(int fd, std::string& sink, bool& open) {
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        open = false;
    } else {
        sink.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

RunResult runQuolt(const std::vector<std::string>& arguments, const std::string& stdinBytes,
                   const std::filesystem::path& workingDirectory,
                   const std::vector<std::string>& environment) {
    RunSetup setup;
    setup.stdinBytes = stdinBytes;
    setup.workingDirectory = workingDirectory;
    setup.environment = environment;
    return runQuoltWith(arguments, setup);
}

pid_t startQuolt(const std::string& tail, int outputFd, int errorFd) {
    return startQuoltWith({tail}, {}, outputFd, errorFd);
}

pid_t startQuoltWith(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, int outputFd, int errorFd,
                     int inputFd) {
    const std::string binary = quoltBinary();
    // The pointers borrow the callers' strings, which stay alive until exec has copied them. The
    // program sees "quolt" as its own name here, not the path it is started by.
    std::vector<char*> argv{const_cast<char*>("quolt")};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // This runs in the child, so the test's own environment stays as it was. putenv replaces
        // an inherited setting of the same name.
        for (const std::string& setting : environment) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(inputFd >= 0 ? inputFd : null, 0);
        dup2(outputFd >= 0 ? outputFd : null, 1);
        dup2(errorFd >= 0 ? errorFd : null, 2);
        // An ignored signal stays ignored across exec, and runQuoltWith may already have made this
        // process ignore SIGPIPE.
        std::signal(SIGPIPE, SIG_DFL);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails. _exit keeps the child from running the test's exit
        // handlers or flushing its copied output buffers.
        _exit(127);
    }
    return pid;
}

namespace {

// The offset of each descriptor the process holds on the file (only those
// open for writing when asked); none when it holds none (or has ended).
std::vector<long long> readOffsetsOn(pid_t pid, const std::filesystem::path& file,
                                     bool writingOnly = false) {
    std::vector<long long> offsets;
    // The links under /proc hold absolute paths, so "./a/../big.bin" has to become "/dir/big.bin"
    // before comparing. Symbolic links in file are not resolved, so it must be named by its real
    // path.
    const std::filesystem::path target = std::filesystem::absolute(file).lexically_normal();
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code linkError;
        // A descriptor closed since the listing yields an empty path here, which does not match
        // and is skipped.
        if (std::filesystem::read_symlink(entry.path(), linkError) != target) {
            continue;
        }
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                           entry.path().filename().string());
        std::string key;
        std::string flags;
        long long position = -1;
        // The fdinfo text starts like "pos: 4096 flags: 0100001", the flags in octal. That example
        // adds 4096, also under writingOnly, because its access bits are O_WRONLY; a descriptor
        // open for both reading and writing would not pass there.
        if (info >> key >> position >> key >> flags && key == "flags:" &&
            (!writingOnly || (std::stol(flags, nullptr, 8) & O_ACCMODE) == O_WRONLY)) {
            offsets.push_back(position);
        }
    }
    return offsets;
}

}  // namespace

bool waitUntilReading(pid_t pid, const std::filesystem::path& file) {
    return waitUntilAt(pid, file, false);
}

bool waitUntilWriting(pid_t pid, const std::filesystem::path& file) {
    return waitUntilAt(pid, file, true);
}

bool waitUntilAt(pid_t pid, const std::filesystem::path& file, bool writing) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<long long> offsets = readOffsetsOn(pid, file, writing);
        // Offset 0 only shows that the file was opened; past 0, bytes have moved.
        if (std::any_of(offsets.begin(), offsets.end(), [](long long at) { return at > 0; })) {
            return true;
        }
        siginfo_t ended{};
        // WNOWAIT leaves the ended child to be collected by the caller's own wait. While it still
        // runs, waitid also returns 0, so the zeroed si_pid is what tells the two apart.
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid) {
            return false;  // ended before it read
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Looks once, without waiting. With length 1000, an offset of 400 counts, while 0 (not begun) and
// 1000 (all read) do not.
bool stillReading(pid_t pid, const std::filesystem::path& file, long long length) {
    const std::vector<long long> offsets = readOffsetsOn(pid, file);
    return std::any_of(offsets.begin(), offsets.end(),
                       [&](long long at) { return at > 0 && at < length; });
}

bool waitForText(const std::filesystem::path& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Opened afresh each round to see the content from the start. A file that does not exist
        // yet reads as empty, so the wait may begin before it is created.
        std::ifstream in(file, std::ios::binary);
        const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (now.find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

RunResult runQuoltWith(const std::vector<std::string>& arguments, const RunSetup& setup) {
    // A program that ends without reading all of its input must not kill
    // the test with SIGPIPE: the write fails instead and feeding stops.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string binary = quoltBinary();
    // A setting given replaces the inherited one of the same name: the
    // first of two is the one getenv finds.
    std::vector<std::string> envStrings = setup.environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited = *e;
        const std::string_view name = inherited.substr(0, inherited.find('='));
        const bool replaced = std::any_of(
            setup.environment.begin(), setup.environment.end(), [&](const std::string& given) {
                // The character after the name must be '=', so a given "PATHX=1" leaves an
                // inherited PATH in place.
                return given.starts_with(name) && given.size() > name.size() &&
                       given[name.size()] == '=';
            });
        if (!replaced) {
            envStrings.emplace_back(inherited);
        }
    }
    // The prefix comes first, so its program is the one executed and receives the binary's path
    // and the arguments as its own.
    std::vector<std::string> command = setup.prefix;
    command.push_back(binary);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : command) {
        // These point into the strings of command, which must not grow or change from here until
        // exec; the same holds for envStrings below.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string directory = setup.workingDirectory.string();

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child's copy of in[1] above all must go: while it is open, the program's standard
        // input can never reach its end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        if (setup.closeStandardInput) {
            close(0);
        }
        if (setup.closeStandardOutput) {
            close(1);
        }
        for (const auto& [resource, limit] : {std::pair{RLIMIT_FSIZE, setup.fileSizeLimit},
                                              std::pair{RLIMIT_AS, setup.memoryLimit}}) {
            // Zero is a real limit; only a negative value means none. Soft and hard limits are set
            // alike, in the child alone.
            if (limit >= 0) {
                const rlimit bound{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                setrlimit(resource, &bound);
            }
        }
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        // The program starts with SIGPIPE as a shell gives it, not ignored as
        // the test has it.
        std::signal(SIGPIPE, SIG_DFL);
        // A pending alarm survives exec, so it times the program itself. Its default action ends
        // the run, which then shows as 128 + 14 = 142.
        alarm(static_cast<unsigned>(setup.killAfterSeconds));
        // A prefix without a slash, such as setpriv, is looked up in PATH.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held the write ends, its reads would never see end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Feed standard input while reading both outputs, so that no pipe fills.
    std::size_t fed = 0;
    bool inOpen = true, outOpen = true, errOpen = true;
    if (setup.stdinBytes.empty()) {
        close(in[1]);
        inOpen = false;
    } else {
        // POLLOUT promises only some room. A blocking write of all the rest could stall here while
        // the program stalls on a full output pipe.
        fcntl(in[1], F_SETFL, O_NONBLOCK);
    }
    RunResult result;
    while (outOpen || errOpen) {
        // poll skips a negative descriptor. A hang-up is reported unasked, so revents is compared
        // with 0 and not with POLLIN.
        pollfd fds[3] = {{out[0], static_cast<short>(outOpen ? POLLIN : 0), 0},
                         {err[0], static_cast<short>(errOpen ? POLLIN : 0), 0},
                         {inOpen ? in[1] : -1, POLLOUT, 0}};
        poll(fds, 3, 1000);
        if (fds[0].revents != 0) {
            drainInto(out[0], result.out, outOpen);
        }
        if (fds[1].revents != 0) {
            drainInto(err[0], result.err, errOpen);
        }
        if (inOpen && fds[2].revents != 0) {
            const ssize_t n =
                write(in[1], setup.stdinBytes.data() + fed, setup.stdinBytes.size() - fed);
            if (n > 0) {
                // A write may take only a part: of 100000 bytes a pipe may accept 65536, and the
                // next round sends the remaining 34464 from there.
                fed += static_cast<std::size_t>(n);
            }
            if (n < 0 || fed == setup.stdinBytes.size()) {
                close(in[1]);
                inOpen = false;
            }
        }
    }
    // The program can close both outputs with input left over; closing this end before waitpid
    // lets it see the end of its input.
    if (inOpen) {
        close(in[1]);
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit status 3 stays 3, and a death by SIGTERM (15) becomes 143.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool noTemporaryFileIn(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The name is in lower case by now, so both patterns match in any case; rfind from
        // position 0 tests only the beginning.
        if (name == "quolt.fm0" || name.rfind(".quolt-", 0) == 0) {
            return false;
        }
    }
    return true;
}

RunResult runQuoltOnTerminal(const std::vector<std::string>& arguments,
                             const std::vector<TerminalStep>& steps,
                             const std::vector<std::string>& environment) {
    PtyOptions options;
    options.command = {quoltBinary()};
    options.command.insert(options.command.end(), arguments.begin(), arguments.end());
    options.environment = environment;
    PtyRun run(std::filesystem::current_path(), options);
    RunResult result;
    std::size_t searchedTo = 0;
    for (const TerminalStep& step : steps) {
        if (!run.readUntil(step.expect, searchedTo)) {
            result.out = run.output();
            return result;  // status -1: the step's text never came
        }
        // The next search starts just past this match: "name:" found at 40 moves it to 45, so one
        // prompt cannot satisfy two steps.
        searchedTo = run.output().find(step.expect, searchedTo) + step.expect.size();
        run.type(step.type);
    }
    // If the end does not come, status stays -1 while out still holds what was received.
    if (run.waitForEnd()) {
        result.status =
            WIFEXITED(run.status()) ? WEXITSTATUS(run.status()) : 128 + WTERMSIG(run.status());
    }
    result.out = run.output();
    return result;
}

RunResult runShell(const std::string& script) {
    RunSetup setup;
    setup.environment = {"Q=" + quoltBinary()};
    // The script runs with the program's path as its $0.
    setup.prefix = {"/bin/sh", "-c", script};
    return runQuoltWith({}, setup);
}

std::vector<std::string> namesHere() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting is by byte value, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quolt::test
