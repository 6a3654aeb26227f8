/*
 * Computes the expected output of the two passes as strings in memory. ModelScan turns an export
 * into the intermediate point text, in which a label line starting with s precedes the points of
 * each block; ModelWritingPass takes text of that form and builds the CSV and XYZ tables. Both cut
 * their input with SplitLines and take CRs out of text with FieldText, while numbers are cut from
 * the raw line. No state is kept between calls.
 */
#include "text_models.h"

#include <bit>
#include <cstdio>

#include "number_models.h"

namespace veltra::fuzz {

namespace {
constexpr char kCtrlZ = 26;
}  // namespace

std::vector<std::string_view> SplitLines(std::string_view data) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < data.size() && data[at] != kCtrlZ) {
    std::size_t end = at;
    while (end < data.size() && data[end] != '\n' && data[end] != kCtrlZ) ++end;
    lines.push_back(data.substr(at, end - at));
    // Steps over the LF or Ctrl-Z that ended the line, so a Ctrl-Z inside a line only splits it:
    // "ab", Ctrl-Z, "cd" gives two lines. Data ending in LF gives no extra empty line.
    at = end < data.size() ? end + 1 : end;
  }
  return lines;
}

std::string FieldText(std::string_view line) {
  std::string text;
  for (const char c : line) {
    if (c != '\r') text += c;
  }
  return text;
}

ScanModel ModelScan(std::string_view exportData, std::int64_t declaredCount) {
  static constexpr std::string_view kMarker = "    SURFACE LINE:";
  static constexpr std::string_view kEnd = "  END:";
  ScanModel model;
  bool inBlock = false;
  for (const std::string_view raw : SplitLines(exportData)) {
    const std::string line = FieldText(raw);
    if (!inBlock) {
      if (line.starts_with(kMarker)) {
        ++model.blocks;
        // Numbers count down from the declared count: with 3 declared, the blocks get 3, 2, 1, and
        // a fourth would get 0.
        const std::int64_t number = declaredCount - model.blocks + 1;
        char marker[32];
        std::snprintf(marker, sizeof marker, "s%4lld\r\n", static_cast<long long>(number));
        model.pointFile += marker;
        model.console += "Cross-Section " + std::to_string(number) + "\r\n";
        inBlock = true;
      }
      continue;
    }
    // Inside a block only this test ends it; a further marker line is copied like any point line.
    if (line.starts_with(kEnd)) {
      inBlock = false;
      continue;
    }
    // The first six characters as they are, every comma after them left out.
    model.pointFile += line.substr(0, 6);
    for (std::size_t i = 6; i < line.size(); ++i) {
      if (line[i] != ',') model.pointFile += line[i];
    }
    model.pointFile += "\r\n";
  }
  return model;
}

namespace {

std::string Fixed(double value, int width) { return ModelFormatFixed(value, width, 2); }

bool IsInfinite(double value) {
  // The shift drops the sign bit, so both infinities match; a NaN keeps nonzero fraction bits and
  // does not.
  return (std::bit_cast<std::uint64_t>(value) << 1) == 0xffe0000000000000u;
}

// The number tokens of a point line: runs of characters above code 32, cut every 64 characters.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    if (static_cast<unsigned char>(line[at]) <= ' ') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && end - at < 64 && static_cast<unsigned char>(line[end]) > ' ') ++end;
    tokens.push_back(line.substr(at, end - at));
    at = end;
  }
  return tokens;
}

}  // namespace

WritingModel ModelWritingPass(std::string_view pointFile, std::string_view river,
                              std::string_view reach) {
  WritingModel model;
  model.csv = "River, Reach, XS, X,Y, Z\r\n";
  model.xyz = "XS X  Y  s  Z\r\n";
  std::string label;
  std::string previousLabel;
  bool inSection = false;
  double previousX = 0, previousY = 0, station = 0;
  for (const std::string_view line : SplitLines(pointFile)) {
    if (line.starts_with('s')) {
      label = FieldText(line.substr(1)).substr(0, 255);
      continue;
    }
    // Cut from the raw line, where a CR still separates: "1", CR, "2" is two numbers, not 12.
    const std::vector<std::string_view> tokens = Tokens(line);
    if (tokens.empty()) continue;
    double xyz[3] = {0, 0, 0};
    const std::size_t count = tokens.size() < 3 ? tokens.size() : 3;
    for (std::size_t i = 0; i < count && model.failure.kind == FailureKind::None; ++i) {
      const RealParse parsed = ModelParseReal(tokens[i]);
      if (parsed.status == RealStatus::Invalid) RecordInvalidNumber(model.failure);
      if (parsed.status == RealStatus::Overflow) RecordOverflow(model.failure);
      xyz[i] = parsed.value;
    }
    if (count < 3) RecordInvalidNumber(model.failure);
    if (model.failure.kind != FailureKind::None) return model;

    const double x = xyz[0], y = xyz[1], z = xyz[2];
    // The CSV row goes in before the station is checked, so a station overflow leaves the CSV one
    // row ahead of the XYZ table.
    model.csv += std::string(river) + ", " + std::string(reach) + "," + label + " ," +
                 Fixed(x, 14) + " ," + Fixed(y, 13) + "," + Fixed(z, 8) + "\r\n";
    // The flag matters when the first label is empty and so equals the initial previousLabel:
    // without it the first point would be measured from 0, 0. Adjacent sections with equal labels
    // run on as one.
    if (!inSection || label != previousLabel) {
      inSection = true;
      station = 0;
      previousLabel = label;
    } else {
      station = ModelAdvanceStation(station, ModelPlanarDistance(x, y, previousX, previousY));
      if (IsInfinite(station)) {
        RecordOverflow(model.failure);
        return model;
      }
    }
    previousX = x;
    previousY = y;
    model.xyz += label + "  " + Fixed(x, 14) + "  " + Fixed(y, 13) + "  " + Fixed(station, 5) +
                 "  " + Fixed(z, 8) + "\r\n";
  }
  return model;
}

}  // namespace veltra::fuzz
