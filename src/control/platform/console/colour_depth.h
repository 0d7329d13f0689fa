// The colours a terminal can show, as the screen's drawing needs to know.
#pragma once

namespace quolt {

// None: terminfo gives the terminal fewer than eight colours, or none is
// known, or NO_COLOR is set; Eight: the eight of ANSI; Sixteen: those and
// their bright forms.
enum class ColourDepth { None, Eight, Sixteen };

// The depth for a terminal's count of colours, unless colour is refused.
inline ColourDepth colourDepthOf(int colours, bool colourRefused) {
    if (colourRefused || colours < 8) {
        return ColourDepth::None;
    }
    return colours < 16 ? ColourDepth::Eight : ColourDepth::Sixteen;
}

}  // namespace quolt
