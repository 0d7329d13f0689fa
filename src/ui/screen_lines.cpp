#include "screen_lines.h"

#include "files.h"
#include "screen.h"

namespace quolt {

void writeLine(std::string_view text) {
    writeText(text);
    newLine();
}

void writeLines(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) {
        writeLine(text);
    }
}

void writeHeadingWithDirectory(std::string_view heading) {
    writeLines({heading, ""});
    // One write, so that the directory follows the label at once.
    writeLines({"Current dir: " + currentDirectory(), ""});
}

}  // namespace quolt
