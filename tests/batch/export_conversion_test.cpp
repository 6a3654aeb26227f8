#include "batch/export_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/table_names.h"
#include "support/batch_stop.h"
#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/check_io.h"
#include "textio/posix/system_calls.h"

namespace veltra::batch {
namespace {

struct ConvertExportTest : veltra::testing::BatchStopTest {};

// An export of `sections` sections of 300 points each, one section of it holding the point
// line `bad` in the middle of its points when `bad` is given.
std::string FieldExport(int sections, const std::string& bad = "") {
  std::string text = "BEGIN CROSS-SECTIONS:\r\n";
  for (int s = 0; s < sections; ++s) {
    text += "  CROSS-SECTION:\r\n    STREAM ID: Ouse\r\n    REACH ID: Tidal\r\n    STATION: " +
            std::to_string(9000 - s) + "\r\n    SURFACE LINE:\r\n";
    for (int i = 0; i < 300; ++i) {
      if (!bad.empty() && s == sections / 2 && i == 150) text += "      " + bad + "\r\n";
      text += "      " + std::to_string(451200.5 + i * 1.25) + ", 267300.25, 12.5\r\n";
    }
    text += "  END:\r\n";
  }
  return text + "END CROSS-SECTIONS:\r\n";
}

// Many exports converted one after the other on the worker threads of the pass, the third
// failing at a point far into it, after many chunks have gone through the threads: it fails
// alone, with its line, and leaves its earlier tables and no temporary file; those after it
// convert whole. (The thread-sanitizer leg runs this too.)
TEST_F(ConvertExportTest, AFailureInTheMiddleOfManyExportsOnTheThreadsStopsThatExportAlone) {
  veltra::testing::TempFolder folder;
  const std::string good = FieldExport(40);
  for (int n = 0; n < 6; ++n) {
    veltra::testing::WriteBytes(folder.File("e" + std::to_string(n) + ".txt"),
                                n == 2 ? FieldExport(40, "451300.0, 267300.25, x") : good);
  }
  veltra::testing::WriteBytes(folder.File("e2.csv"), "old\r\n");
  for (int n = 0; n < 6; ++n) {
    const ExportTables tables = TablesOf(folder.File("e" + std::to_string(n) + ".txt"), "");
    const ExportOutcome outcome = ConvertExport(tables, 4, nullptr);
    if (n == 2) {
      EXPECT_FALSE(outcome.converted);
      // 20 sections of 306 lines before it, then 5 lines and 150 points of its own.
      EXPECT_EQ(outcome.error, tables.exportPath + ":6277: expected a number, found \"x\" in "
                               "\"451300.0, 267300.25, x\"");
      EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e2.csv")), "old\r\n");
      EXPECT_FALSE(std::filesystem::exists(folder.File("e2.xyz")));
      EXPECT_FALSE(std::filesystem::exists(folder.File("e2.csv.tmp")));
      EXPECT_FALSE(std::filesystem::exists(folder.File("e2.xyz.tmp")));
    } else {
      ASSERT_TRUE(outcome.converted) << outcome.error;
      EXPECT_EQ(outcome.summary.sections, 40);
      EXPECT_EQ(outcome.summary.points, 40 * 300);
    }
  }
  EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e5.csv")),
            veltra::testing::ReadBytes(folder.File("e0.csv")));
  EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e5.xyz")),
            veltra::testing::ReadBytes(folder.File("e0.xyz")));
}

// Both tables are given to the disk as they are written, 8 MiB and more at a time, from their
// first byte on, while the pass goes on: an export of 180,000 points writes 9 to 11 MB into each.
std::map<int, std::vector<std::pair<off_t, off_t>>> gWrittenOut;

TEST_F(ConvertExportTest, BothTablesAreWrittenOutAsThePassGoes) {
  veltra::testing::ReplacedCall writeOut(
      platform::posix_detail::Calls().syncFileRange,
      [](int fd, off_t offset, off_t length, unsigned int) {
        gWrittenOut[fd].push_back({offset, length});
        return 0;
      });
  veltra::testing::TempFolder folder;
  veltra::testing::WriteBytes(folder.File("e.txt"), FieldExport(600));
  const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("e.txt"), ""), 3, nullptr);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  ASSERT_EQ(gWrittenOut.size(), 2u);
  for (const auto& [fd, ranges] : gWrittenOut) {
    off_t end = 0;
    for (const auto& [offset, length] : ranges) {
      EXPECT_EQ(offset, end);
      EXPECT_GE(length, 8 * 1024 * 1024);
      end = offset + length;
    }
  }
  gWrittenOut.clear();
}

TEST_F(ConvertExportTest, ATemporaryNameTakenByAnotherFileIsLeftAlone) {
  veltra::testing::TempFolder folder;
  veltra::testing::WriteBytes(folder.File("e.txt"), FieldExport(2));
  veltra::testing::WriteBytes(folder.File("e.csv.tmp"), "someone else's\r\n");
  const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("e.txt"), ""), 1, nullptr);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e.csv.tmp")), "someone else's\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder.File("e.csv.tmp2")));
  EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e.csv")).substr(0, 26),
            "River, Reach, XS, X,Y, Z\r\n");

  // With every temporary name taken the export fails, saying so, and leaves them all alone.
  for (int n = 2; n <= 9; ++n)
    veltra::testing::WriteBytes(folder.File("e.csv.tmp" + std::to_string(n)), "taken\r\n");
  const ExportOutcome failed = ConvertExport(TablesOf(folder.File("e.txt"), ""), 1, nullptr);
  EXPECT_FALSE(failed.converted);
  EXPECT_EQ(failed.error, folder.File("e.csv") + ": cannot write the table: its temporary names "
                                                 "(.tmp to .tmp9 after it) are all taken by "
                                                 "other files");
  EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e.csv.tmp9")), "taken\r\n");
}

// A folder given as the export is called a folder, not a file without rights.
TEST_F(ConvertExportTest, AFolderIsCalledAFolder) {
  veltra::testing::TempFolder folder;
  std::filesystem::create_directory(folder.path / "e.txt");
  EXPECT_EQ(ConvertExport(TablesOf(folder.File("e.txt"), ""), 1, nullptr).error,
            folder.File("e.txt") + ": cannot read the export: it is a folder");
}

TEST(SummaryLine, SaysWhatWasConvertedPassedOverAndDeclaredWrongly) {
  const ExportTables tables = TablesOf("x/a.txt", "out");
  ExportSummary summary;
  summary.sections = 1;
  summary.points = 12;
  EXPECT_EQ(SummaryLine(tables, summary), "x/a.txt: 1 section, 12 points -> out/a.csv, out/a.xyz");
  summary.sections = 3;
  summary.sectionsWithoutSurface = 1;
  summary.surfacesOutsideSections = 2;
  summary.hasDeclaredCount = true;
  summary.declaredCount = 4;  // the sections without a surface line count too
  EXPECT_EQ(SummaryLine(tables, summary),
            "x/a.txt: 3 sections, 12 points -> out/a.csv, out/a.xyz; passed over 1 cross-section "
            "without a surface line, 2 surface lines outside the cross-sections");
  summary.declaredCount = 7;
  EXPECT_EQ(SummaryLine(tables, summary),
            "x/a.txt: 3 sections, 12 points -> out/a.csv, out/a.xyz; passed over 1 cross-section "
            "without a surface line, 2 surface lines outside the cross-sections; warning: the "
            "header declares 7 cross-sections, the export holds 4");
}

TEST(SummaryLine, NamesTheStructuresPassedOverByKind) {
  const ExportTables tables = TablesOf("a.txt", "");
  ExportSummary summary;
  summary.sections = 2;
  summary.points = 9;
  summary.surfacesOutsideByKind[static_cast<std::size_t>(StructureBlockKind::BridgeCulvert)] = 6;
  summary.surfacesOutsideByKind[static_cast<std::size_t>(StructureBlockKind::InlineStructure)] = 1;
  summary.surfacesOutsideByKind[static_cast<std::size_t>(StructureBlockKind::Levee)] = 1;
  summary.surfacesOutsideByKind[static_cast<std::size_t>(StructureBlockKind::Other)] = 1;
  summary.surfacesOutsideSections = 9;
  EXPECT_EQ(SummaryLine(tables, summary),
            "a.txt: 2 sections, 9 points -> a.csv, a.xyz; passed over 6 bridges and culverts, 1 "
            "inline structure, 1 levee, 1 surface line outside the cross-sections");
  summary = {};
  summary.surfacesOutsideByKind[static_cast<std::size_t>(StructureBlockKind::LateralStructure)] = 2;
  summary.surfacesOutsideSections = 2;
  EXPECT_EQ(SummaryLine(tables, summary),
            "a.txt: 0 sections, 0 points -> a.csv, a.xyz; passed over 2 lateral structures");
}

}  // namespace
}  // namespace veltra::batch
