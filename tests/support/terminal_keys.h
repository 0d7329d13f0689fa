// Keys as a terminal sends them, read by the keyboard's terminal decoder
// from a pipe that holds them all (a lone Escape settled by a short
// timeout); the input ends after them.
#pragma once

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "keyboard.h"
#include "support/console_support.h"

namespace quolt::test {

class TerminalKeys {
  public:
    explicit TerminalKeys(const std::string& bytes) {
        int ends[2];
        if (pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        readEnd_ = ends[0];
        (void)!write(ends[1], bytes.data(), bytes.size());
        close(ends[1]);
        readKeysFrom(readEnd_, true, 20);
    }
    ~TerminalKeys() {
        scriptKeys("");
        close(readEnd_);
    }
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

  private:
    int readEnd_ = -1;
};

}  // namespace quolt::test
