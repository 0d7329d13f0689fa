/*
 * Writes the ready-made banner rows in whatever colour the caller has set.
 */
#include "menu_banner.h"

#include "screen_lines.h"

namespace quolt {

void writeMenuBanner() {
    for (const std::string_view line : MENU_BANNER) {
        writeLine(line);
    }
}

}  // namespace quolt
