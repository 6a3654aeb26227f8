// The lines of the two tables, without their line ends. Every number has 2 decimals in a field
// of its own width; a number wider than its field makes its line longer, nothing is cut.
//
// CSV table:  "River, Reach, XS, X,Y, Z"
//             River ", " Reach "," Label " ," X(14) " ," Y(13) "," Z(8)
// XYZ table:  "XS X  Y  s  Z"
//             Label "  " X(14) "  " Y(13) "  " Station(5) "  " Z(8)
// Names and labels go out byte for byte: not trimmed, quoted or escaped here. A source whose names
// may hold a comma or a double quote (an export read by its keywords) hands them over quoted
// for the CSV table (QuotedCsvField, textio/csv_field.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "export/point_file.h"
#include "number/fixed_format.h"
#include "textio/csv_field.h"
#include "textio/write_channel.h"

namespace veltra {

inline constexpr std::string_view kCsvHeader = "River, Reach, XS, X,Y, Z";
inline constexpr std::string_view kXyzHeader = "XS X  Y  s  Z";
// What stands between the river and the reach of a CSV line: the layout's ", ", or "," before a
// reach quoted for the CSV table, whose field must begin with its quote for a reader of RFC 4180
// to take it whole.
inline constexpr std::string_view kCsvReachSeparator = ", ";
inline constexpr std::string_view kCsvQuotedReachSeparator = ",";

void WriteCsvHeader(WriteChannel& csv);
void WriteXyzHeader(WriteChannel& xyz);

// X, Y and Z stand in fields of the same widths in both tables, so the texts of a point are made
// once, by FormatPoint, and go into both of its lines.
struct PointTexts {
  static constexpr std::size_t kBound = FixedFormatBound(14, 2);  // the widest of the three
  char X[kBound], Y[kBound], Z[kBound];
  std::size_t xLength, yLength, zLength;
};
void FormatPoint(PointTexts& point, double X, double Y, double Z);

// The most a line may need at `out` for the Put functions, beyond its text too (a field text is
// copied in a fixed number of bytes, the bytes after its end overwritten by what follows): a CSV
// line with these names and label, and an XYZ line with a label of at most kMaxLabelLength
// characters (the Station field is no wider than PointTexts::kBound either).
inline constexpr std::size_t kLineCopySlack = 16;
inline constexpr std::size_t kXyzPointBound =
    kMaxLabelLength + 8 + 4 * PointTexts::kBound + kLineCopySlack;
inline std::size_t CsvPointBound(std::string_view RiverName, std::string_view ReachName,
                                 std::string_view SectionLabel) {
  return RiverName.size() + ReachName.size() + SectionLabel.size() + 8 + 3 * PointTexts::kBound +
         kLineCopySlack;
}
static_assert(kXyzPointBound <= kMaxReserve, "every XYZ line goes together in place");

// Put a line together at `out` and return its end.
char* PutCsvPoint(char* out, std::string_view RiverName, std::string_view ReachName,
                  std::string_view SectionLabel, const PointTexts& point,
                  std::string_view reachSeparator = kCsvReachSeparator);
char* PutXyzPoint(char* out, std::string_view SectionLabel, const PointTexts& point,
                  double Station);

// The XYZ line in two parts, for a pass that forms the Station after the rest of the line: at
// `out` the part before the Station field, then the part after it with the line end. Then
// WriteXyzPoint writes the whole line, the Station put in between.
struct XyzLineParts {
  std::size_t headLength, tailLength;
};
XyzLineParts PutXyzPointParts(char* out, std::string_view SectionLabel, const PointTexts& point);
void WriteXyzPoint(WriteChannel& xyz, std::string_view head, std::string_view tail,
                   double Station);

// The same lines on a channel. A CSV line whose bound exceeds kMaxReserve (names of some hundred
// characters) goes out piece by piece, with the same pieces; an XYZ line with a label longer
// than kMaxLabelLength goes out as its label, then the rest of the line.
void WriteCsvPoint(WriteChannel& csv, std::string_view RiverName, std::string_view ReachName,
                   std::string_view SectionLabel, const PointTexts& point,
                   std::string_view reachSeparator = kCsvReachSeparator);
void WriteXyzPoint(WriteChannel& xyz, std::string_view SectionLabel, const PointTexts& point,
                   double Station);

}  // namespace veltra
