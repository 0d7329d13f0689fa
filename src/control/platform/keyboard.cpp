// Placeholder keyboard: reads standard input byte by byte.
#include "control/platform/keyboard.h"

#include <cstdio>

namespace quolt {

Text pollKey() { return waitKey(); }
Text waitKey() {
    const int c = std::getchar();
    if (c == EOF) {
        return Text(1, KEY_ENTER);
    }
    return Text(1, c == '\n' ? KEY_ENTER : static_cast<char>(c));
}
bool keyboardInputEnded() { return std::feof(stdin) != 0; }
void scriptKeys(std::string_view) {}

}  // namespace quolt
