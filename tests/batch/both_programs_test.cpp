// VELTRA_BATCH and VELTRA_2_CSV write the same numbers: for every section of an export read by
// its keywords, the four number columns of the batch's tables (X, Y, Z in the CSV table; X, Y,
// the Station and Z in the XYZ table) are byte for byte what the converter writes for that
// section's surface line alone, run through its scan pass and its writing pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "batch/export_conversion.h"
#include "batch/table_names.h"
#include "export/keyword_export.h"
#include "support/batch_stop.h"
#include "support/run_fixture.h"
#include "support/temp_files.h"
#include "textio/check_io.h"

namespace veltra::batch {
namespace {

struct BothPrograms : veltra::testing::BatchStopTest {};

// The surface-point lines of each section, as the keyword reader finds them.
std::vector<std::vector<std::string>> SurfaceLines(std::string_view text) {
  std::vector<std::vector<std::string>> sections;
  KeywordExport state;
  std::uint64_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const ExportLineRole role = TakeExportLine(state, line, ++lineNumber);
    if (role == ExportLineRole::SurfaceOpens) sections.emplace_back();
    if (role == ExportLineRole::SurfacePoint) sections.back().emplace_back(line);
  }
  return sections;
}

// "X, Y, Z" from a surface point line in any of its forms.
std::string ConverterForm(std::string_view point) {
  std::string line;
  for (std::size_t at = 0; at < point.size();) {
    const std::size_t first = point.find_first_not_of(" \t,", at);
    if (first == std::string_view::npos) break;
    const std::size_t end = std::min(point.find_first_of(" \t,", first), point.size());
    if (!line.empty()) line += ", ";
    line += point.substr(first, end - first);
    at = end;
  }
  return line;
}

std::vector<std::string> Lines(const std::string& table) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < table.size();) {
    const std::size_t end = table.find("\r\n", at);
    lines.push_back(table.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A CSV line's numbers: after its third comma (river, reach and label hold none here).
std::string CsvNumbers(const std::string& line) {
  std::size_t at = 0;
  for (int comma = 0; comma < 3; ++comma) at = line.find(',', at) + 1;
  return line.substr(at);
}

// An XYZ line's numbers: after the label, which ends where the blanks before X begin.
std::string XyzNumbers(const std::string& line, std::size_t labelLength) {
  return line.substr(labelLength);
}

TEST_F(BothPrograms, EverySectionsNumbersAreTheConvertersForItsSurfaceLineAlone) {
  for (const char* name : {"producer_flush_left.txt", "producer_indent_2_4_6.txt",
                           "producer_indent_3_6_9.txt", "producer_no_blank_after_colon.txt"}) {
    const std::string exportText =
        veltra::testing::ReadBytes(std::string(VELTRA_TEST_DATA) + "/export/fixtures/" + name);
    veltra::testing::TempFolder folder;
    veltra::testing::WriteBytes(folder.File("export.txt"), exportText);
    // The tables alone: the fixtures hold cut lines that the layers refuse, which the tables
    // pass over.
    const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("export.txt"), ""), 3, nullptr,
                                                {kCsvFormat | kXyzFormat, false, {}, {}});
    ASSERT_TRUE(outcome.converted) << name << ": " << outcome.error;
    const std::vector<std::string> csv = Lines(veltra::testing::ReadBytes(folder.File("export.csv")));
    const std::vector<std::string> xyz = Lines(veltra::testing::ReadBytes(folder.File("export.xyz")));

    std::size_t row = 1;  // past the header lines
    for (const std::vector<std::string>& points : SurfaceLines(exportText)) {
      // The section alone as the converter reads it: a surface-line block of its points, the
      // same number texts after six blanks, separated by a comma and a blank (the converter
      // reads no comma as a separator: it removes them).
      std::string block = "    SURFACE LINE:\r\n";
      for (const std::string& point : points) block += "      " + ConverterForm(point) + "\r\n";
      block += "  END:\r\n";
      const auto scan = veltra::testing::RunScan(block, 1);
      const auto tables = veltra::testing::RunWritingPass(scan.pointFile, "R", "r", {}, 1);
      const std::vector<std::string> csvAlone = Lines(tables.csv);
      const std::vector<std::string> xyzAlone = Lines(tables.xyz);
      ASSERT_EQ(xyzAlone.size(), points.size() + 1) << name;
      for (std::size_t i = 1; i <= points.size(); ++i, ++row) {
        ASSERT_LT(row, xyz.size()) << name;
        const std::size_t label = xyz[row].find("  ");  // no label holds two blanks here
        EXPECT_EQ(CsvNumbers(csv[row]), CsvNumbers(csvAlone[i])) << name << " line " << row;
        EXPECT_EQ(XyzNumbers(xyz[row], label), XyzNumbers(xyzAlone[i], 4))  // "   1"
            << name << " line " << row;
      }
    }
    EXPECT_EQ(row, xyz.size()) << name << ": every line of the tables compared";
  }
}

}  // namespace
}  // namespace veltra::batch
