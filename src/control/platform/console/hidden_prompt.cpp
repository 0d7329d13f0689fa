/*
 * Opens the terminal itself, so redirected standard streams do not matter, then prompts and reads
 * an answer within one echo-off scope.
 */
#include "hidden_prompt.h"

#include <fcntl.h>

#include "descriptor_io.h"
#include "operation_failure.h"
#include "terminal.h"

namespace quolt {
namespace {

OwnedDescriptor openControllingTerminal() {
    return OwnedDescriptor{openRetrying("/dev/tty", O_RDWR | O_NOCTTY)};
}

}  // namespace

std::optional<std::string> askHidden(std::string_view prompt) {
    const OwnedDescriptor tty = openControllingTerminal();
    if (!tty.isOpen()) {
        throw OperationFailure{};
    }
    std::string line;
    bool ended = false;
    {
        // Lives only for this block, so it ends before the line end is written below.
        const EchoOffScope hidden(tty.get(), prompt);
        (void)writeAllTo(tty.get(), prompt);
        char byte = 0;
        for (;;) {
            // Single-byte reads leave whatever follows the line end unread.
            const ssize_t got = readRetrying(tty.get(), &byte, 1);
            if (got <= 0) {
                ended = true;
                break;
            }
            if (byte == '\n') {
                break;
            }
            line += byte;
        }
    }
    // The line end typed was not shown.
    (void)writeAllTo(tty.get(), "\n");
    // Enter alone gives an empty answer, not nothing.
    if (ended && line.empty()) {
        return std::nullopt;
    }
    return line;
}

}  // namespace quolt
