// The progress line of a long pass: bytes done, total, rate and time left,
// on standard error when it is a terminal that can move its cursor, redrawn
// in place a few times a second once the pass has run for about a second,
// and erased at its end.
#pragma once

#include <cstdint>
#include <string>

namespace quolt {

// Whether this run shows the progress line at all (the Linux command line
// without --quiet; the old one when its echo goes to a terminal). Off until
// set.
void setProgressWanted(bool wanted);

// A pass over total bytes begins. The line is drawn from the given column
// of the terminal's current row (1 for the start of the row), so that text
// already on that row stays.
void startProgress(int64_t total, int column);
// The same for a search counted in pieces of the named kind ("lengths")
// rather than bytes, drawn from the start of the row.
void startCountedProgress(int64_t total, const std::string& unit);

// done bytes of the pass are finished.
void advanceProgress(int64_t done);

// The pass is over: the line, if it was drawn, is erased.
void finishProgress();

// The line's text for done of total bytes after the given seconds, at most
// width characters, for example "12.0 MiB of 64.0 MiB, 350.2 MiB/s, 0:01
// left".
std::string progressText(int64_t done, int64_t total, double seconds, int width);
// The same counted in pieces: "37 of 255 lengths, 0:03 left".
std::string countedProgressText(int64_t done, int64_t total, double seconds, int width,
                                const std::string& unit);

}  // namespace quolt
