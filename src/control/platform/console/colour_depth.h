// The colours a terminal can show, as the screen's drawing needs to know.
#pragma once

namespace quolt {

// None: terminfo gives the terminal fewer than eight colours, or none is
// known, or NO_COLOR is set; Eight: the eight of ANSI; Sixteen: those and
// their bright forms.
enum class ColourDepth { None, Eight, Sixteen };

}  // namespace quolt
