#include "support/console_support.h"

#include <gtest/gtest.h>

#include <memory>

#include "console.h"

namespace quolt::test {
namespace {

// A console for the whole test program, for the tests that build none of
// their own (a scratch directory brings a fresh one).
class ConsoleForTests : public ::testing::Environment {
  public:
    void SetUp() override { console_ = std::make_unique<Console>(); }
    void TearDown() override { console_.reset(); }

  private:
    std::unique_ptr<Console> console_;
};

[[maybe_unused]] ::testing::Environment* const consoleForTests =
    ::testing::AddGlobalTestEnvironment(new ConsoleForTests);

}  // namespace

void scriptKeys(std::string_view bytes) {
    KeyboardState& keyboard = liveConsole().keyboard;
    keyboard = KeyboardState{};
    keyboard.sourceChosen = true;
    keyboard.fd = -1;
    keyboard.pending = Text(bytes);
}

void readKeysFrom(int fd, bool asTerminal, int escapeTimeoutMilliseconds) {
    KeyboardState& keyboard = liveConsole().keyboard;
    keyboard = KeyboardState{};
    keyboard.sourceChosen = true;
    keyboard.fd = fd;
    keyboard.terminal = asTerminal;
    keyboard.escapeTimeout = escapeTimeoutMilliseconds;
}

Text rowText(const ScreenModel& model, int row) {
    Text text;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        text += static_cast<char>(quolt::cellAt(model, row, column).glyph);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

Text rowText(int row) { return rowText(liveScreen(), row); }

const Cell& cellAt(int row, int column) { return quolt::cellAt(liveScreen(), row, column); }

ScreenModel& liveModel() { return liveConsole().screen; }

}  // namespace quolt::test
