// The intermediate point file "dummy.out", from the scan pass (its only writer) to the writing
// pass (its only reader): the bytes of its two kinds of line and what the reader takes from them.
// Every line ends with CR LF; no line holds a CR, LF or Ctrl-Z inside.
//
// Marker line, one per surface-line block, in the order of the export:
//   "s" + SectionNumber right-aligned in 4 characters (written whole when it needs more).
//   The reader takes everything after the "s" (at most 255 characters) as the SectionLabel, so
//   sections numbered beyond four characters keep labels of their own.
// Point line, one per line of the block (the closing line excluded):
//   the first 6 characters of the export line as they are, then the rest of the line with every
//   comma removed.
//   The reader takes the first three tokens of the line (runs of characters above code 32, at
//   most 64 of them; a longer run is cut and its rest is the next token) as X, Y and Z. A line
//   without a token is no point; one with one or two tokens is an invalid number.
// An export without blocks gives an empty file (0 bytes).
//
// Any line whose first character is "s" is read as a marker line; every other line is a point
// line, its first character included in X.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "number/real_parse.h"
#include "textio/read_channel.h"
#include "textio/text_field.h"
#include "textio/write_channel.h"

namespace veltra {

inline constexpr char kPointFileMarker = 's';
inline constexpr int kMarkerNumberWidth = 4;
// The characters of a block line that go into its point line as they are, commas included.
inline constexpr std::size_t kPointHeadLength = 6;

// ---------------------------------------------------------------------------------------------
// Writing, for the scan pass. Each writes one whole line, line end included.

void WriteMarkerLine(WriteChannel& out, std::int64_t sectionNumber);

// The point line of a block line held whole (without its line end).
void WritePointLine(WriteChannel& out, std::string_view blockLine);

// The point line of the block line on `in` whose first characters, `head` (the kPointHeadLength
// characters a ReadField gave), have been read: the rest of the line is read in pieces, its
// commas removed, and its line end passed.
void CopyPointLine(ReadChannel& in, WriteChannel& out, std::string_view head);

// ---------------------------------------------------------------------------------------------
// Reading, for the writing pass.

// The longest SectionLabel a marker line gives.
inline constexpr std::size_t kMaxLabelLength = 255;
using PointFileLabel = TextField<kMaxLabelLength>;

// The numbers of a point line.
struct PointNumbers {
  double XYZ[3];
  int count;          // the tokens found, at most 3; 0: the line holds no point
  RealStatus status;  // Ok, or the failure of the line: the first token that is not a number or
                      // lies beyond the range of a double, else Invalid for one or two tokens
};

// A line as PeekBufferedLine gives it.
inline bool IsMarkerLine(std::string_view line) {
  return !line.empty() && line[0] == kPointFileMarker;
}
void TakeMarkerLabel(std::string_view markerLine, PointFileLabel& label);
// Nothing is recorded: the caller records `status`, in the order of the lines.
PointNumbers ParsePointLine(std::string_view line);

// The same through the channel, for a line that PeekBufferedLine does not give whole: returns
// true for a marker line and sets `label`, otherwise reads the point line into `numbers`
// (`status` stays Ok: the failure is recorded on the channel instead). The line end is passed.
bool ReadPointFileLine(ReadChannel& in, PointFileLabel& label, PointNumbers& numbers);

}  // namespace veltra
