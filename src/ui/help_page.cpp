#include "ui/help_page.h"

namespace quolt {

void showHelpPage() {}

}  // namespace quolt
