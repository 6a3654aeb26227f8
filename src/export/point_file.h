// The intermediate point file "dummy.out", from the scan pass (its only writer) to the writing
// pass (its only reader). Every line ends with CR LF; no line holds a CR, LF or Ctrl-Z inside.
//
// Marker line, one per surface-line block, in the order of the export:
//   "s" + SectionNumber right-aligned in 4 characters (written whole when it needs more)
// Point line, one per line of the block (the closing line excluded):
//   the first 6 characters of the export line as they are, then the rest of the line with every
//   comma removed.
// An export without blocks gives an empty file (0 bytes).
#pragma once

#include <cstdint>

#include "textio/write_channel.h"

namespace veltra {

inline constexpr char kPointFileMarker = 's';
inline constexpr int kMarkerNumberWidth = 4;

// Writes one marker line, line end included.
void WriteMarkerLine(WriteChannel& channel, std::int64_t sectionNumber);

}  // namespace veltra
