/*
 * Lays out the names, label and numbers of a point as a line of the CSV or the XYZ table.
 * FormatPoint runs first, as both lines take its texts. The Put functions then build a line in
 * memory, and the Write functions put it on a channel, mostly by building it at the address
 * PlaceText gives and ending with PlacedText. Each layout is described once, so the ways of
 * writing a line agree byte for byte.
 */
#include "tables/table_lines.h"

#include <cstring>

namespace veltra {

namespace {

constexpr int kDecimals = 2;
constexpr int kXWidth = 14;
constexpr int kYWidth = 13;
constexpr int kStationWidth = 5;
constexpr int kZWidth = 8;

// The line bounds count one kBound for each number. The Station has no text in PointTexts but
// takes the fourth kBound of kXyzPointBound, so its width is held to the same limit.
static_assert(FixedFormatBound(kYWidth, kDecimals) <= PointTexts::kBound &&
              FixedFormatBound(kZWidth, kDecimals) <= PointTexts::kBound &&
              FixedFormatBound(kStationWidth, kDecimals) <= PointTexts::kBound);

// Where the pieces of a line go: put together in memory, or written to a channel piece by piece.
struct PlacedPieces {
  char* p;
  void Text(std::string_view text) {
    if (text.empty()) return;  // an empty view may have no data at all
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  }
  // The fixed move reads 16 bytes at `text` and writes 16 at `p` whatever the length, so both need
  // that room. An X of 14 characters leaves 2 surplus bytes, which the next separator covers;
  // after Z they lie past the line's end, within the slack of the bounds.
  void Field(const char* text, std::size_t length) {
    // A field text of up to kLineCopySlack characters is copied in one move of that size.
    if (length <= kLineCopySlack) [[likely]] {
      std::memcpy(p, text, kLineCopySlack);
    } else {
      std::memcpy(p, text, length);
    }
    p += length;
  }
};
// Has the member names of PlacedPieces, so that PutCsvPieces takes either; each piece goes out at
// its exact length, without slack.
struct ChannelPieces {
  WriteChannel& channel;
  void Text(std::string_view text) { WriteText(channel, text); }
  void Field(const char* text, std::size_t length) { WriteText(channel, {text, length}); }
};

// The one description of a CSV point line, for both places.
template <class Pieces>
void PutCsvPieces(Pieces& out, std::string_view RiverName, std::string_view ReachName,
                  std::string_view SectionLabel, const PointTexts& point,
                  std::string_view reachSeparator) {
  out.Text(RiverName);
  out.Text(reachSeparator);
  out.Text(ReachName);
  out.Text(",");
  out.Text(SectionLabel);
  out.Text(" ,");
  out.Field(point.X, point.xLength);
  out.Text(" ,");
  out.Field(point.Y, point.yLength);
  out.Text(",");
  out.Field(point.Z, point.zLength);
}

}  // namespace

void WriteCsvHeader(WriteChannel& csv) { WriteText(csv, kCsvHeader); }

void WriteXyzHeader(WriteChannel& xyz) { WriteText(xyz, kXyzHeader); }

void FormatPoint(PointTexts& point, double X, double Y, double Z) {
  point.xLength = FormatFixed(point.X, X, kXWidth, kDecimals);
  point.yLength = FormatFixed(point.Y, Y, kYWidth, kDecimals);
  point.zLength = FormatFixed(point.Z, Z, kZWidth, kDecimals);
}

char* PutCsvPoint(char* out, std::string_view RiverName, std::string_view ReachName,
                  std::string_view SectionLabel, const PointTexts& point,
                  std::string_view reachSeparator) {
  PlacedPieces pieces{out};
  PutCsvPieces(pieces, RiverName, ReachName, SectionLabel, point, reachSeparator);
  return pieces.p;
}

namespace {

// The one description of an XYZ point line: the part before the Station field and the part
// after it.
void PutXyzHead(PlacedPieces& out, std::string_view SectionLabel, const PointTexts& point) {
  out.Text(SectionLabel);
  out.Text("  ");
  out.Field(point.X, point.xLength);
  out.Text("  ");
  out.Field(point.Y, point.yLength);
  out.Text("  ");
}
void PutXyzTail(PlacedPieces& out, const PointTexts& point) {
  out.Text("  ");
  out.Field(point.Z, point.zLength);
}
// Formats straight at the end of the line, so kBound bytes must be free there. 12.5 becomes
// "12.50"; 1234.5 takes 7 characters, and the tail starts that much later.
void PutStation(PlacedPieces& out, double Station) {
  out.p += FormatFixed(out.p, Station, kStationWidth, kDecimals);
}

}  // namespace

char* PutXyzPoint(char* out, std::string_view SectionLabel, const PointTexts& point,
                  double Station) {
  PlacedPieces pieces{out};
  PutXyzHead(pieces, SectionLabel, point);
  PutStation(pieces, Station);
  PutXyzTail(pieces, point);
  return pieces.p;
}

// The tail follows the head with no gap for the Station. With label "A" and every field at its
// width, the head is 1+2+14+2+13+2 = 34 bytes and the tail 2+8+2 = 12.
XyzLineParts PutXyzPointParts(char* out, std::string_view SectionLabel, const PointTexts& point) {
  PlacedPieces pieces{out};
  PutXyzHead(pieces, SectionLabel, point);
  const std::size_t headLength = static_cast<std::size_t>(pieces.p - out);
  PutXyzTail(pieces, point);
  pieces.Text("\r\n");
  return {headLength, static_cast<std::size_t>(pieces.p - out) - headLength};
}

// The tail brings its own line end, so no EndLine may follow. Those 2 bytes are not among the 8
// separator bytes of kXyzPointBound; they fit in its slack.
void WriteXyzPoint(WriteChannel& xyz, std::string_view head, std::string_view tail,
                   double Station) {
  char scratch[kMaxReserve];
  char* const first = PlaceText(xyz, kXyzPointBound, scratch);
  PlacedPieces pieces{first};
  pieces.Text(head);
  PutStation(pieces, Station);
  pieces.Text(tail);
  PlacedText(xyz, first, pieces.p, scratch);
}

void WriteCsvPoint(WriteChannel& csv, std::string_view RiverName, std::string_view ReachName,
                   std::string_view SectionLabel, const PointTexts& point,
                   std::string_view reachSeparator) {
  const std::size_t bound = CsvPointBound(RiverName, ReachName, SectionLabel);
  if (bound <= kMaxReserve) [[likely]] {
    char scratch[kMaxReserve];
    char* const first = PlaceText(csv, bound, scratch);
    PlacedText(csv, first,
               PutCsvPoint(first, RiverName, ReachName, SectionLabel, point, reachSeparator),
               scratch);
    return;
  }
  ChannelPieces pieces{csv};
  PutCsvPieces(pieces, RiverName, ReachName, SectionLabel, point, reachSeparator);
}

void WriteXyzPoint(WriteChannel& xyz, std::string_view SectionLabel, const PointTexts& point,
                   double Station) {
  // The bound has room for kMaxLabelLength characters only, so a longer label goes out first. The
  // emptied view then adds nothing, and the line goes on with its two spaces.
  if (SectionLabel.size() > kMaxLabelLength) [[unlikely]] {
    WriteText(xyz, SectionLabel);
    SectionLabel = {};
  }
  char scratch[kMaxReserve];
  char* const first = PlaceText(xyz, kXyzPointBound, scratch);
  PlacedText(xyz, first, PutXyzPoint(first, SectionLabel, point, Station), scratch);
}

}  // namespace veltra
