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

constexpr std::size_t kXBound = FixedFormatBound(kXWidth, kDecimals);
constexpr std::size_t kYBound = FixedFormatBound(kYWidth, kDecimals);
constexpr std::size_t kStationBound = FixedFormatBound(kStationWidth, kDecimals);
constexpr std::size_t kZBound = FixedFormatBound(kZWidth, kDecimals);

// A point line is put together in the channel's buffer in one piece when its longest text fits
// one Reserve, as it does unless the names are some hundred characters long; otherwise it is
// written piece by piece.
inline char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

inline char* PutFixed(char* p, double value, int width) {
  return p + FormatFixed(p, value, width, kDecimals);
}
}  // namespace

void WriteCsvHeader(WriteChannel& csv) { WriteText(csv, kCsvHeader); }

void WriteXyzHeader(WriteChannel& xyz) { WriteText(xyz, kXyzHeader); }

void WriteCsvPoint(WriteChannel& csv, std::string_view RiverName, std::string_view ReachName,
                   std::string_view SectionLabel, double X, double Y, double Z) {
  const std::size_t bound = RiverName.size() + ReachName.size() + SectionLabel.size() + 8 +
                            kXBound + kYBound + kZBound;
  if (bound <= kMaxReserve) {
    char* const line = Reserve(csv, bound);
    char* p = Put(line, RiverName);
    p = Put(p, ", ");
    p = Put(p, ReachName);
    *p++ = ',';
    p = Put(p, SectionLabel);
    p = Put(p, " ,");
    p = PutFixed(p, X, kXWidth);
    p = Put(p, " ,");
    p = PutFixed(p, Y, kYWidth);
    *p++ = ',';
    p = PutFixed(p, Z, kZWidth);
    Commit(csv, static_cast<std::size_t>(p - line));
    return;
  }
  WriteText(csv, RiverName);
  WriteText(csv, ", ");
  WriteText(csv, ReachName);
  WriteChar(csv, ',');
  WriteText(csv, SectionLabel);
  WriteText(csv, " ,");
  WriteFixed(csv, X, kXWidth, kDecimals);
  WriteText(csv, " ,");
  WriteFixed(csv, Y, kYWidth, kDecimals);
  WriteChar(csv, ',');
  WriteFixed(csv, Z, kZWidth, kDecimals);
}

void WriteXyzPoint(WriteChannel& xyz, std::string_view SectionLabel, double X, double Y,
                   double Station, double Z) {
  const std::size_t bound =
      SectionLabel.size() + 8 + kXBound + kYBound + kStationBound + kZBound;
  if (bound <= kMaxReserve) {
    char* const line = Reserve(xyz, bound);
    char* p = Put(line, SectionLabel);
    p = Put(p, "  ");
    p = PutFixed(p, X, kXWidth);
    p = Put(p, "  ");
    p = PutFixed(p, Y, kYWidth);
    p = Put(p, "  ");
    p = PutFixed(p, Station, kStationWidth);
    p = Put(p, "  ");
    p = PutFixed(p, Z, kZWidth);
    Commit(xyz, static_cast<std::size_t>(p - line));
    return;
  }
  WriteText(xyz, SectionLabel);
  WriteText(xyz, "  ");
  WriteFixed(xyz, X, kXWidth, kDecimals);
  WriteText(xyz, "  ");
  WriteFixed(xyz, Y, kYWidth, kDecimals);
  WriteText(xyz, "  ");
  WriteFixed(xyz, Station, kStationWidth, kDecimals);
  WriteText(xyz, "  ");
  WriteFixed(xyz, Z, kZWidth, kDecimals);
}

}  // namespace veltra
