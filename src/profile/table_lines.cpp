#include "profile/table_lines.h"

#include <cstring>

#include "profile/write_fixed.h"

namespace veltra {

namespace {
constexpr int kDecimals = 2;
constexpr int kXWidth = 14;
constexpr int kYWidth = 13;
constexpr int kStationWidth = 5;
constexpr int kZWidth = 8;

static_assert(FixedFormatBound(kYWidth, kDecimals) <= PointTexts::kBound &&
              FixedFormatBound(kZWidth, kDecimals) <= PointTexts::kBound);
constexpr std::size_t kStationBound = FixedFormatBound(kStationWidth, kDecimals);

// A point line is put together in one piece (PlaceText) when its longest text is at most
// kMaxReserve, as it is unless the names are some hundred characters long; otherwise it goes out
// piece by piece.
inline char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Room a line reserves beyond its longest text: a field text of up to 16 characters is copied
// as 16 bytes, one move, and the bytes after its end are overwritten by what follows.
constexpr std::size_t kCopySlack = 16;

inline char* PutField(char* p, const char* text, std::size_t length) {
  if (length <= kCopySlack) [[likely]] {
    std::memcpy(p, text, kCopySlack);
  } else {
    std::memcpy(p, text, length);
  }
  return p + length;
}
}  // namespace

void WriteCsvHeader(WriteChannel& csv) { WriteText(csv, kCsvHeader); }

void WriteXyzHeader(WriteChannel& xyz) { WriteText(xyz, kXyzHeader); }

void FormatPoint(PointTexts& point, double X, double Y, double Z) {
  point.xLength = FormatFixed(point.X, X, kXWidth, kDecimals);
  point.yLength = FormatFixed(point.Y, Y, kYWidth, kDecimals);
  point.zLength = FormatFixed(point.Z, Z, kZWidth, kDecimals);
}

void WriteCsvPoint(WriteChannel& csv, std::string_view RiverName, std::string_view ReachName,
                   std::string_view SectionLabel, const PointTexts& point) {
  const std::size_t bound = RiverName.size() + ReachName.size() + SectionLabel.size() + 8 +
                            3 * PointTexts::kBound + kCopySlack;
  if (bound <= kMaxReserve) {
    char scratch[kMaxReserve];
    char* const first = PlaceText(csv, bound, scratch);
    char* p = Put(first, RiverName);
    p = Put(p, ", ");
    p = Put(p, ReachName);
    *p++ = ',';
    p = Put(p, SectionLabel);
    p = Put(p, " ,");
    p = PutField(p, point.X, point.xLength);
    p = Put(p, " ,");
    p = PutField(p, point.Y, point.yLength);
    *p++ = ',';
    p = PutField(p, point.Z, point.zLength);
    PlacedText(csv, first, p, scratch);
    return;
  }
  WriteText(csv, RiverName);
  WriteText(csv, ", ");
  WriteText(csv, ReachName);
  WriteChar(csv, ',');
  WriteText(csv, SectionLabel);
  WriteText(csv, " ,");
  WriteText(csv, std::string_view(point.X, point.xLength));
  WriteText(csv, " ,");
  WriteText(csv, std::string_view(point.Y, point.yLength));
  WriteChar(csv, ',');
  WriteText(csv, std::string_view(point.Z, point.zLength));
}

void WriteXyzPoint(WriteChannel& xyz, std::string_view SectionLabel, const PointTexts& point,
                   double Station) {
  const std::size_t bound =
      SectionLabel.size() + 8 + 3 * PointTexts::kBound + kStationBound + kCopySlack;
  if (bound <= kMaxReserve) {
    char scratch[kMaxReserve];
    char* const first = PlaceText(xyz, bound, scratch);
    char* p = Put(first, SectionLabel);
    p = Put(p, "  ");
    p = PutField(p, point.X, point.xLength);
    p = Put(p, "  ");
    p = PutField(p, point.Y, point.yLength);
    p = Put(p, "  ");
    p += FormatFixed(p, Station, kStationWidth, kDecimals);
    p = Put(p, "  ");
    p = PutField(p, point.Z, point.zLength);
    PlacedText(xyz, first, p, scratch);
    return;
  }
  WriteText(xyz, SectionLabel);
  WriteText(xyz, "  ");
  WriteText(xyz, std::string_view(point.X, point.xLength));
  WriteText(xyz, "  ");
  WriteText(xyz, std::string_view(point.Y, point.yLength));
  WriteText(xyz, "  ");
  WriteFixed(xyz, Station, kStationWidth, kDecimals);
  WriteText(xyz, "  ");
  WriteText(xyz, std::string_view(point.Z, point.zLength));
}

}  // namespace veltra
