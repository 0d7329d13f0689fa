#include "ui/menu_banner.h"

#include "ui/screen_lines.h"

namespace quolt {

void writeMenuBanner() {
    for (const std::string_view line : MENU_BANNER) {
        writeLine(line);
    }
}

}  // namespace quolt
