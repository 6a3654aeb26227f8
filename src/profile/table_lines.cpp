#include "profile/table_lines.h"

#include "profile/write_fixed.h"

namespace veltra {

namespace {
constexpr int kDecimals = 2;
constexpr int kXWidth = 14;
constexpr int kYWidth = 13;
constexpr int kStationWidth = 5;
constexpr int kZWidth = 8;
}  // namespace

void WriteCsvHeader(WriteChannel& csv) { WriteText(csv, kCsvHeader); }

void WriteXyzHeader(WriteChannel& xyz) { WriteText(xyz, kXyzHeader); }

void WriteCsvPoint(WriteChannel& csv, std::string_view RiverName, std::string_view ReachName,
                   std::string_view SectionLabel, double X, double Y, double Z) {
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
