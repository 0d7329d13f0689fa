// Any byte stream decodes into well-formed keys: every step makes progress
// once no more bytes can come, consumes no more than it was given, and gives
// a one-byte character key, a two-byte key without a character, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "key_decoder.h"

namespace {

void decodeAll(std::string_view bytes, bool terminal) {
    while (!bytes.empty()) {
        // First as if more may come: an incomplete start waits (consumes 0).
        const quolt::DecodedKey waiting =
            terminal ? quolt::decodeTerminalKey(bytes, true) : quolt::decodeStreamKey(bytes, true);
        if (waiting.consumed > bytes.size()) {
            std::abort();
        }
        const quolt::DecodedKey key = waiting.consumed != 0
                                          ? waiting
                                          : (terminal ? quolt::decodeTerminalKey(bytes, false)
                                                      : quolt::decodeStreamKey(bytes, false));
        if (key.consumed == 0 || key.consumed > bytes.size()) {
            std::abort();
        }
        if (key.key.size() > 2 || (key.key.size() == 2 && key.key[0] != '\0')) {
            std::abort();
        }
        bytes.remove_prefix(key.consumed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    decodeAll(bytes, true);
    decodeAll(bytes, false);
    return 0;
}
