// A point of a section's surface line as the field writes it: three numbers X, Y and Z on one
// line, separated by a comma, by blanks or by both ("1834512.7741, 412776.905312, 612.38",
// "641207.52,     58330.17,   212.66", "287415.3 5912334.1 371.8").
//
// The line is cut into fields, runs of bytes that are neither blanks (keyword_line.h: code 32 or
// below) nor commas. Two fields stand apart by blanks, by one comma or by one comma with blanks
// on either side; blanks may lead and trail the line. A comma before the first field, after the
// last one, or after another comma with only blanks between them leaves out a number: an empty
// field. Each field is read whole, whatever its length, by the converter's number reader
// (ParseReal), so X, Y and Z are the doubles the converter reads from the same number texts.
#pragma once

#include <string>
#include <string_view>

#include "export/point_file.h"

namespace veltra {

// `line` without its line end. `count` is the number of fields found, every one counted (up to
// the largest int), empty fields not; XYZ holds the first three, 0 for a field that is not a
// number. `status` is Ok only for exactly three fields, each a number within the range of a
// double, and no empty field; otherwise it is the status of the first field (from the left)
// that is empty (Invalid), not a number (Invalid) or beyond the doubles (Overflow), else Invalid
// for a count other than three. No allocation.
PointNumbers ParseSurfacePoint(std::string_view line);

// What is wrong with a line that ParseSurfacePoint does not give Ok for, in the form of a
// compiler message (lower case first, no full stop), the first fault from the left as
// ParseSurfacePoint finds it, the texts quoted (control bytes as \xNN, long texts cut):
//   expected a number, found "None" in "641207.52, 58330.17, None"
//   expected three numbers X, Y, Z, found 2: "412776.9, 612.38"
// Empty for a line that ParseSurfacePoint gives Ok for.
std::string DescribeBadSurfacePoint(std::string_view line);

}  // namespace veltra
