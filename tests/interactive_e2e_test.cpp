// The interactive program end to end: build/quolt in a real terminal (a
// detached tmux session of 80x25), driven by keys and read from the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cp437.h"
#include "file_viewer.h"
#include "support/test_support.h"

extern char** environ;

namespace quolt {
namespace {

namespace fs = std::filesystem;

// Runs a program found on PATH with the arguments and returns its standard
// output when asked for it; status gets its exit status (-1 when it could not
// be started). Output that is not wanted goes to /dev/null, so that a
// process left running (the tmux server) holds no pipe of ours.
std::string runProgram(const std::vector<std::string>& arguments, bool wantOutput,
                       int* status = nullptr) {
    int out[2] = {-1, -1};
    if (wantOutput && pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (wantOutput) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::string text;
    if (wantOutput) {
        close(out[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
    }
    int waitStatus = 0;
    if (spawned == 0) {
        waitpid(child, &waitStatus, 0);
    }
    if (status != nullptr) {
        *status = spawned == 0 && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    }
    return text;
}

bool tmuxAvailable() {
    int status = -1;
    runProgram({"tmux", "-V"}, false, &status);
    return status == 0;
}

// One program in a detached tmux session on a server of its own.
class TerminalSession {
  public:
    TerminalSession(const fs::path& directory, const std::vector<std::string>& command)
        : socket_("quolt-e2e-" + std::to_string(getpid())),
          statusFile_(directory / ".quolt-exit-status") {
        // No status line (all 25 rows are the program's), and the pane stays
        // after the program ends so that its last screen can be read.
        const fs::path config = directory / ".tmux.conf";
        test::writeFile(config, "set -g status off\nset -g remain-on-exit on\n");
        std::vector<std::string> start = {"tmux",        "-L", socket_, "-f",  config.string(),
                                          "new-session", "-d", "-s",    "e2e", "-x",
                                          "80",          "-y", "25",    "-c",  directory.string()};
        // The program's exit status is written to a file by a shell around
        // it: tmux does not always record the status of a pane's process.
        start.insert(start.end(), {"sh", "-c", "\"$@\"; echo $? >" + statusFile_.string(), "sh"});
        start.insert(start.end(), command.begin(), command.end());
        runProgram(start, false);
    }
    ~TerminalSession() { runProgram({"tmux", "-L", socket_, "kill-server"}, false); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // A tmux command on this session's server, with its output.
    std::string tmux(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"tmux", "-L", socket_});
        return runProgram(arguments, true);
    }
    // The screen as text, one line per row.
    std::string screen() const { return tmux({"capture-pane", "-p", "-t", "e2e"}); }
    // Types text literally.
    void type(const std::string& text) const { tmux({"send-keys", "-t", "e2e", "-l", text}); }
    // Presses a named key ("Enter", "Escape", "F1").
    void press(const std::string& key) const { tmux({"send-keys", "-t", "e2e", key}); }
    void typeLine(const std::string& text) const {
        type(text);
        press("Enter");
    }
    // Polls the screen until it shows text; false after the timeout.
    bool waitFor(const std::string& text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The program's exit status once it has ended, -1 until then.
    int exitStatus() const {
        std::ifstream in(statusFile_);
        int status = -1;
        return in >> status ? status : -1;
    }
    bool waitForEnd(int& status) const {
        for (int tries = 0; tries < 500; ++tries) {
            status = exitStatus();
            if (status >= 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

  private:
    std::string socket_;
    fs::path statusFile_;
};

// The row of the screen that holds text, "" when none does.
std::string rowWith(const std::string& screenText, const std::string& text) {
    std::size_t start = 0;
    while (start < screenText.size()) {
        const std::size_t end = screenText.find('\n', start);
        const std::string row = screenText.substr(start, end - start);
        if (row.find(text) != std::string::npos) {
            return row;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

// One scrambling job from the menu: the key, the answers to the three
// prompts, then a key for the wait after the pass, back to the menu.
::testing::AssertionResult runJob(const TerminalSession& session, const std::string& key,
                                  const std::string& source, const std::string& destination,
                                  const std::string& password) {
    session.type(key);
    const std::pair<const char*, const std::string*> answers[] = {
        {"Type file name:", &source},
        {"Type destination file name:", &destination},
        {"Your Password?", &password},
    };
    for (const auto& [prompt, answer] : answers) {
        if (!session.waitFor(prompt)) {
            return ::testing::AssertionFailure() << "no " << prompt << "\n" << session.screen();
        }
        session.typeLine(*answer);
    }
    if (session.screen().find(password) != std::string::npos) {
        return ::testing::AssertionFailure() << "the password is shown\n" << session.screen();
    }
    session.type("k");
    if (!session.waitFor("Input your choice:")) {
        return ::testing::AssertionFailure() << "no menu after the job\n" << session.screen();
    }
    return ::testing::AssertionSuccess();
}

TEST(InteractiveEndToEnd, MenuDrivesEveryKindOfOperationInARealTerminal) {
    if (!tmuxAvailable()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    test::ScratchDirectory scratch;
    const fs::path root = fs::canonical(scratch.path());
    std::string original;
    for (int line = 0; original.size() < 1900; ++line) {
        original += "Line " + std::to_string(line) + " of the plain text file.\n";
    }
    test::writeFile(root / "plain.txt", original);
    fs::create_directory(root / "sub");
    test::writeFile(root / "sub" / "INNER.DAT", "x");

    const TerminalSession session(root, {"env", "-u", "COMSPEC", "TERM=xterm-256color", "PAGER=cat",
                                         "SHELL=/bin/sh", "PS1=$ ", test::quoltBinary()});
    ASSERT_TRUE(session.waitFor("Input your choice:")) << session.screen();
    EXPECT_NE(session.screen().find("Quolt Version 1.04"), std::string::npos);
    EXPECT_NE(session.screen().find("0 - Exit"), std::string::npos);

    // Scramble plain.txt in place.
    ASSERT_TRUE(runJob(session, "1", "plain.txt", "", "secret"));
    const std::string scrambled = test::readFile(root / "plain.txt");
    EXPECT_EQ(scrambled.size(), original.size());
    EXPECT_NE(scrambled, original);
    EXPECT_FALSE(fs::exists(root / "quolt.fm0"));

    // Unscramble it to a new name.
    ASSERT_TRUE(runJob(session, "2", "plain.txt", "restored.txt", "secret"));
    EXPECT_EQ(test::readFile(root / "plain.txt"), scrambled);
    // A new file gets the name as typed.
    ASSERT_TRUE(fs::exists(root / "restored.txt"));
    EXPECT_EQ(test::readFile(root / "restored.txt"), original);

    // View it byte by byte: a full page of 23 rows, then the rest.
    session.type("7");
    ASSERT_TRUE(session.waitFor("2 - Byte by byte")) << session.screen();
    session.press("Escape");
    session.type("x2");
    ASSERT_TRUE(session.waitFor("Name of file to view:")) << session.screen();
    session.typeLine("restored.txt");
    ASSERT_TRUE(session.waitFor("Press any key for next page...")) << session.screen();
    {
        const std::string page = session.screen();
        // Line ends are glyphs: the rows run on across the file's lines.
        EXPECT_EQ(page.rfind("Line 0 of the plain text file.", 0), 0U) << page;
        EXPECT_EQ(rowWith(page, "Press any key for next page..."),
                  "Press any key for next page...");
        EXPECT_EQ(page.find("Name of file to view"), std::string::npos) << page;
    }
    session.type("k");
    ASSERT_TRUE(session.waitFor("Press any key to continue...")) << session.screen();
    {
        // The final page starts at byte 1840, its line ends shown as glyphs.
        std::string expected;
        for (const char byte : original.substr(PAGE_BYTES, 60)) {
            expected += cp437GlyphUtf8(static_cast<unsigned char>(byte));
        }
        EXPECT_EQ(session.screen().rfind(expected, 0), 0U) << session.screen();
    }
    session.type("k");
    ASSERT_TRUE(session.waitFor("Input your choice:")) << session.screen();

    // Change directory, seen on the menu's last line.
    session.type("5");
    ASSERT_TRUE(session.waitFor("Input new directory (e.g. 'c:\\dos'):")) << session.screen();
    session.typeLine("sub");
    ASSERT_TRUE(session.waitFor("Input your choice:")) << session.screen();
    EXPECT_NE(rowWith(session.screen(), "Current dir: C:\\").find("\\sub"), std::string::npos)
        << session.screen();

    // List the files of the new directory, then any key.
    session.type("6");
    ASSERT_TRUE(session.waitFor("Input viewing specifications (e.g. '*.txt'):"))
        << session.screen();
    session.typeLine("");
    ASSERT_TRUE(session.waitFor("INNER.DAT")) << session.screen();
    session.type("k");
    ASSERT_TRUE(session.waitFor("Input your choice:")) << session.screen();

    // The shell, left with its exit command.
    session.type("8");
    ASSERT_TRUE(session.waitFor("To return to Quolt, type EXIT ...")) << session.screen();
    session.typeLine("echo from-the-shell > shell-was-here");
    session.typeLine("exit");
    ASSERT_TRUE(session.waitFor("Input your choice:")) << session.screen();
    EXPECT_TRUE(fs::exists(root / "sub" / "shell-was-here"));

    // The help page: three screens, three keys.
    session.type("9");
    ASSERT_TRUE(session.waitFor("9 - Help")) << session.screen();
    session.type("k");
    ASSERT_TRUE(session.waitFor("functions are:")) << session.screen();
    session.type("k");
    ASSERT_TRUE(session.waitFor("Press any key to continue...")) << session.screen();
    session.type("k");
    ASSERT_TRUE(session.waitFor("Input your choice:")) << session.screen();

    // Exit: the closing screen stays, the run ends with status 0.
    session.type("0");
    int status = -1;
    ASSERT_TRUE(session.waitForEnd(status)) << session.screen();
    EXPECT_EQ(status, 0);
    EXPECT_NE(session.screen().find("Bye!"), std::string::npos) << session.screen();
}

}  // namespace
}  // namespace quolt
