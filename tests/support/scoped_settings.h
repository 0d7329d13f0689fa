// Settings a test holds for its own length: an environment variable, the
// character set of the system's text, and standard output sent to /dev/null
// while a command the program runs would print on it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "system_text.h"

namespace quolt::test {

// Sets (or, with nullopt, unsets) an environment variable; the old value
// comes back afterwards.
class ScopedSetting {
  public:
    ScopedSetting(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        apply(value);
    }
    ~ScopedSetting() { apply(old_); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

// Takes a character set for the system's text (as a locale of that set
// would); UTF-8 again afterwards.
class ScopedCharacterSet {
  public:
    explicit ScopedCharacterSet(const std::string& name) : taken_(useCharacterSet(name)) {}
    ~ScopedCharacterSet() { (void)useCharacterSet("UTF-8"); }
    ScopedCharacterSet(const ScopedCharacterSet&) = delete;
    ScopedCharacterSet& operator=(const ScopedCharacterSet&) = delete;
    bool taken() const { return taken_; }

  private:
    bool taken_;
};

// Standard output goes to a file while this lives.
class RedirectedOutput {
  public:
    explicit RedirectedOutput(const char* path) : saved_(dup(1)) {
        const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 1);
        close(file);
    }
    ~RedirectedOutput() {
        dup2(saved_, 1);
        close(saved_);
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

  private:
    int saved_;
};

// Standard output goes to /dev/null while this lives.
class SilencedOutput : public RedirectedOutput {
  public:
    SilencedOutput() : RedirectedOutput("/dev/null") {}
};

}  // namespace quolt::test
