// The messages of the Linux command line, each one line on standard error
// after the program's name. Every name in them is quoted as quotedName
// quotes it, so that a name with control characters can neither break the
// line nor drive the terminal. Notices (what is not an error) are silent
// with -q.
#pragma once

#include <string>
#include <string_view>

#include "linux_command_line.h"

namespace quolt {

class LinuxReporter {
  public:
    // A reporter of errors only: its notices are told all the same.
    LinuxReporter() = default;
    explicit LinuxReporter(const LinuxCommand& command) : quiet_(command.quiet) {}

    // An error, always told: "quolt: what".
    void problem(std::string_view what) const;
    // An error about a file: "quolt: NAME: what", NAME as shownFile shows it.
    void problem(std::string_view name, std::string_view what) const;
    // What is not an error (a wait, a file done once, -v's word of a file
    // done); nothing with -q.
    void notice(std::string_view what) const;
    void notice(std::string_view name, std::string_view what) const;
    // A notice whose line names the program itself.
    void noticeLine(std::string_view line) const;

  private:
    bool quiet_ = false;
};

// A FILE as the messages name it: standard input for "-", else quoted.
std::string shownFile(std::string_view file);

}  // namespace quolt
