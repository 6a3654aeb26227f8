#include "batch/export_conversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "batch/table_names.h"
#include "support/batch_stop.h"
#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/check_io.h"
#include "textio/platform.h"
#include "textio/posix/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace veltra::batch {
namespace {

struct ConvertExportTest : veltra::testing::BatchStopTest {};

// The tables alone, for the cases of the table pass and its set.
const ConversionSettings kTablesOnly{kCsvFormat | kXyzFormat, false, {}, {}};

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
    const ExportOutcome outcome = ConvertExport(tables, 4, nullptr, kTablesOnly);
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
// first byte on, while the pass goes on: an export of 180,000 points writes 9 to 11 MB into each;
// the commit then asks for the rest of both before it waits for either.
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
  const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("e.txt"), ""), 3, nullptr, kTablesOnly);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  ASSERT_EQ(gWrittenOut.size(), 2u);
  for (auto& [fd, ranges] : gWrittenOut) {
    // At the commit, what is left of each (from 0 to its end) before the wait for the disk.
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges.back(), (std::pair<off_t, off_t>{0, 0}));
    ranges.pop_back();
    off_t end = 0;
    for (const auto& [offset, length] : ranges) {
      EXPECT_EQ(offset, end);
      EXPECT_GE(length, 8 * 1024 * 1024);
      end = offset + length;
    }
  }
  gWrittenOut.clear();
}

// A run killed leaves one temporary per table, which the next run takes over, whatever it
// holds: nothing grows from run to run.
TEST_F(ConvertExportTest, TheTemporariesOfAKilledRunAreTakenOver) {
  veltra::testing::TempFolder folder;
  veltra::testing::WriteBytes(folder.File("e.txt"), FieldExport(2));
  veltra::testing::WriteBytes(folder.File("e.csv.tmp"), std::string(100000, 'x'));
  veltra::testing::WriteBytes(folder.File("e.xyz.tmp"), "left by a killed run\r\n");
  const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("e.txt"), ""), 1, nullptr, kTablesOnly);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  veltra::testing::TempFolder clean;
  veltra::testing::WriteBytes(clean.File("e.txt"), FieldExport(2));
  ASSERT_TRUE(ConvertExport(TablesOf(clean.File("e.txt"), ""), 1, nullptr, kTablesOnly).converted);
  EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e.csv")),
            veltra::testing::ReadBytes(clean.File("e.csv")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("e.csv.tmp")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("e.xyz.tmp")));
}

// The failures of the tables as a set, each with its message: the CSV table keeps its earlier
// content in every one of them, and the temporaries are gone, but a file that took a
// temporary's name, which is not the run's.
int gCommitCalls = 0;

TEST_F(ConvertExportTest, TheTablesFailAsASetWithTheirMessages) {
  veltra::testing::TempFolder folder;
  const std::string exportPath = folder.File("e.txt"), csv = folder.File("e.csv"),
                    xyz = folder.File("e.xyz"), xyzTemporary = folder.File("e.xyz.tmp");
  veltra::testing::WriteBytes(exportPath, FieldExport(2));
  const std::string tail = ": cannot write the table: ";
  const struct {
    const char* what;
    std::string error;
  } rows[] = {
      {"read-only", xyz + tail + "the table is read-only"},
      {"another run", xyz + tail + "another run is writing this table now"},
      {"replaced", xyz + tail + "its temporary file was replaced by another file"},
      {"mixed", xyz + tail + "access denied; putting the earlier tables back failed "
                             "too: input/output error (Input/output error); " + csv +
                             " holds the new table (the earlier one is " + csv + ".tmp), " +
                             xyz + " holds the earlier table"},
  };
  for (const auto& row : rows) {
    const std::string what = row.what;
    veltra::testing::WriteBytes(csv, "old\r\n");
    veltra::testing::WriteBytes(xyz, "old\r\n");
    std::filesystem::remove(xyzTemporary);
    if (what == "read-only") std::filesystem::permissions(xyz, std::filesystem::perms::owner_read);
    platform::File held;
    platform::FileIdentity identity;
    if (what == "another run") {
      ASSERT_FALSE(platform::OpenTemporary(xyzTemporary, held, identity));
    }
    gCommitCalls = 0;
    veltra::testing::ReplacedCall fsync(
        platform::posix_detail::Calls().fsync, what != "replaced" ? ::fsync : [](int fd) {
          if (++gCommitCalls == 1) {  // before the commit has renamed anything
            std::filesystem::remove("e.xyz.tmp");
            veltra::testing::WriteBytes("e.xyz.tmp", "foreign\r\n");
          }
          return ::fsync(fd);
        });
    veltra::testing::ReplacedCall rename(
        platform::posix_detail::Calls().renameat2,
        what != "mixed" ? platform::posix_detail::SystemsOwnCalls().renameat2
                        : [](const char* from, const char* to, unsigned int flags) -> int {
          if (++gCommitCalls == 1) {
            return platform::posix_detail::SystemsOwnCalls().renameat2(from, to, flags);
          }
          errno = gCommitCalls == 2 ? EACCES : EIO;
          return -1;
        });
    const std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);  // the replacing above works in the folder
    const ExportOutcome outcome = ConvertExport(TablesOf(exportPath, ""), 1, nullptr, kTablesOnly);
    std::filesystem::current_path(start);
    EXPECT_FALSE(outcome.converted) << what;
    EXPECT_EQ(outcome.error, row.error) << what;
    EXPECT_EQ(veltra::testing::ReadBytes(xyz), "old\r\n") << what;
    EXPECT_EQ(veltra::testing::ReadBytes(csv).size() > 10, what == "mixed") << what;
    // Where the putting back failed, the earlier CSV table is where the message says.
    if (what == "mixed") {
      EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e.csv.tmp")), "old\r\n");
      std::filesystem::remove(folder.File("e.csv.tmp"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder.File("e.csv.tmp"))) << what;
    }
    EXPECT_EQ(std::filesystem::exists(xyzTemporary), what == "replaced" || what == "another run")
        << what;
    if (what == "read-only") std::filesystem::permissions(xyz, std::filesystem::perms::owner_all);
    if (what == "another run") platform::CloseTemporary(held);
  }
}

// A temporary left by a run of another user, which this one may not write, is named in the
// message with what to do, the earlier tables staying; a folder this run may not write is still
// a table it may not write.
int gOpenedTemporaries = 0;

TEST_F(ConvertExportTest, ATemporaryThisRunMayNotWriteIsNamed) {
  veltra::testing::TempFolder folder;
  const std::string exportPath = folder.File("e.txt"), csv = folder.File("e.csv");
  veltra::testing::WriteBytes(exportPath, FieldExport(2));
  veltra::testing::WriteBytes(csv, "old\r\n");
  veltra::testing::ReplacedCall open(
      platform::posix_detail::Calls().open, [](const char* path, int flags, mode_t mode) -> int {
        if ((flags & O_CREAT) != 0 && std::string_view(path).ends_with(".csv.tmp")) {
          ++gOpenedTemporaries;
          errno = EACCES;  // as the file of another user, or a folder without write rights
          return -1;
        }
        return platform::posix_detail::SystemsOwnCalls().open(path, flags, mode);
      });
  const std::string tail = ": cannot write the table: ";
  ExportOutcome outcome = ConvertExport(TablesOf(exportPath, ""), 1, nullptr);
  EXPECT_FALSE(outcome.converted);
  EXPECT_EQ(outcome.error, csv + tail + "access denied");  // no temporary there
  veltra::testing::WriteBytes(csv + ".tmp", "left by a killed run of another user\r\n");
  outcome = ConvertExport(TablesOf(exportPath, ""), 1, nullptr);
  EXPECT_FALSE(outcome.converted);
  EXPECT_EQ(outcome.error, csv + tail + "its temporary file " + csv +
                               ".tmp is there and may not be written (access denied): remove "
                               "it, or have its owner remove it");
  EXPECT_EQ(gOpenedTemporaries, 2);
  EXPECT_EQ(veltra::testing::ReadBytes(csv), "old\r\n");
}

// A table that is a symbolic link into a folder that does not exist: the message says where the
// link leads and that no such folder is there, not that the table's own name is missing.
TEST_F(ConvertExportTest, ALinkThatLeadsWhereNoTableCanBeIsNamedWithWhereItLeads) {
  veltra::testing::TempFolder folder;
  const std::string exportPath = folder.File("e.txt"), csv = folder.File("out/e.csv");
  veltra::testing::WriteBytes(exportPath, FieldExport(2));
  std::filesystem::create_directory(folder.path / "out");
  std::filesystem::create_symlink("../nowhere/e.csv", csv);
  const ExportOutcome outcome = ConvertExport(TablesOf(exportPath, folder.File("out")), 1, nullptr);
  EXPECT_FALSE(outcome.converted);
  EXPECT_EQ(outcome.error, csv + ": cannot write the table: it is a link to " +
                               folder.File("out/../nowhere/e.csv") +
                               ", which cannot be written: no such folder (No such file or "
                               "directory)");
  EXPECT_TRUE(std::filesystem::is_symlink(csv));
}

// A folder given as the export is called a folder, not a file without rights.
TEST_F(ConvertExportTest, AFolderIsCalledAFolder) {
  veltra::testing::TempFolder folder;
  std::filesystem::create_directory(folder.path / "e.txt");
  EXPECT_EQ(ConvertExport(TablesOf(folder.File("e.txt"), ""), 1, nullptr, kTablesOnly).error,
            folder.File("e.txt") + ": cannot read the export: it is a folder");
}

// A fault that only the layers' reading finds (a cut line vertex that is no number, which the
// tables pass over) fails the whole export: every earlier output stays as it was, the
// GeoPackage's too, and no temporary is left.
TEST_F(ConvertExportTest, AFaultOfTheLayersKeepsEveryEarlierOutput) {
  veltra::testing::TempFolder folder;
  std::string text = FieldExport(3);
  text.insert(text.find("    SURFACE LINE:"), "    CUT LINE:\r\n      451200.5, north\r\n");
  veltra::testing::WriteBytes(folder.File("e.txt"), text);
  for (const char* name : {"e.csv", "e.xyz", "e.gpkg"})
    veltra::testing::WriteBytes(folder.File(name), "old\r\n");
  const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("e.txt"), ""), 3, nullptr);
  EXPECT_FALSE(outcome.converted);
  EXPECT_EQ(outcome.error, folder.File("e.txt") +
                               ":7: expected a number or no value, found \"north\" in "
                               "\"451200.5, north\"");
  for (const char* name : {"e.csv", "e.xyz", "e.gpkg"})
    EXPECT_EQ(veltra::testing::ReadBytes(folder.File(name)), "old\r\n") << name;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// An export of cut lines only gets its GeoPackage and no tables, and says so; asked for the
// tables alone it fails as before.
TEST_F(ConvertExportTest, AnExportWithoutGroundPointsGetsItsGeoPackageAlone) {
  veltra::testing::TempFolder folder;
  veltra::testing::WriteBytes(folder.File("e.txt"),
                              "BEGIN CROSS-SECTIONS:\r\nCROSS-SECTION:\r\nSTREAM ID: A\r\n"
                              "REACH ID: B\r\nSTATION: 1\r\nCUT LINE:\r\n0, 0\r\n10, 0\r\n"
                              "END:\r\nEND CROSS-SECTIONS:\r\n");
  const ExportTables tables = TablesOf(folder.File("e.txt"), "");
  const ExportOutcome tablesOnly = ConvertExport(tables, 1, nullptr, kTablesOnly);
  EXPECT_EQ(tablesOnly.error, tables.exportPath +
                                  ":10: the cross-sections hold cut lines only (plan lines, no "
                                  "ground points): export the cross-sections with their surface "
                                  "lines");
  const ExportOutcome outcome = ConvertExport(tables, 1, nullptr);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  EXPECT_TRUE(outcome.summary.noGroundPoints);
  EXPECT_EQ(outcome.summary.written, unsigned{kGpkgFormat});
  EXPECT_TRUE(std::filesystem::exists(tables.gpkgPath));
  EXPECT_FALSE(std::filesystem::exists(tables.csvPath));
  EXPECT_FALSE(std::filesystem::exists(tables.xyzPath));
}

// Only the outputs asked for are written: the points table starts with its byte-order mark and
// header, its numbers in their shortest exact form.
TEST_F(ConvertExportTest, OnlyTheOutputsAskedForAreWritten) {
  veltra::testing::TempFolder folder;
  veltra::testing::WriteBytes(folder.File("e.txt"), FieldExport(1));
  const ExportTables tables = TablesOf(folder.File("e.txt"), "");
  const ExportOutcome outcome =
      ConvertExport(tables, 1, nullptr, {kCsvFormat | kPointsFormat, false, {}, {}});
  ASSERT_TRUE(outcome.converted) << outcome.error;
  EXPECT_TRUE(std::filesystem::exists(tables.csvPath));
  EXPECT_FALSE(std::filesystem::exists(tables.xyzPath));
  EXPECT_FALSE(std::filesystem::exists(tables.gpkgPath));
  const std::string points = veltra::testing::ReadBytes(tables.pointsPath);
  EXPECT_EQ(points.substr(0, 105),
            "\xEF\xBB\xBFriver,reach,station,interpolated,point,distance,x,y,z\r\n"
            "Ouse,Tidal,9000,0,1,0,451200.5,267300.25,12.5\r\n");
  EXPECT_NE(points.find("\r\nOuse,Tidal,9000,0,2,1.25,451201.75,267300.25,12.5\r\n"),
            std::string::npos);
}

TEST(SummaryLine, NamesTheGeoPackageAndWhatItLacks) {
  const ExportTables tables = TablesOf("x/a.txt", "out");
  ExportSummary summary;
  summary.sections = 2;
  summary.written = kGpkgFormat;
  summary.noGroundPoints = true;
  summary.undefinedSystem = true;
  summary.unknownBlocks = 1;
  summary.profilesInTableOnly = 5000;
  EXPECT_EQ(SummaryLine(tables, summary),
            "x/a.txt: 2 sections, 0 points -> out/a.gpkg (no ground points: no tables); passed "
            "over 1 block of a kind not known; the water elevations of its 5000 profiles are in "
            "the table water_elevations alone (cross_sections has wse_ columns for at most "
            "1000); the layers have no coordinate system: give one with --crs EPSG:N, or keep "
            "its .prj beside the export as a.prj");
  summary.written = kDefaultFormats | kPointsFormat;
  summary.noGroundPoints = false;
  summary.undefinedSystem = false;
  summary.unknownBlocks = 0;
  summary.profilesInTableOnly = 0;
  summary.points = 7;
  EXPECT_EQ(SummaryLine(tables, summary),
            "x/a.txt: 2 sections, 7 points -> out/a.csv, out/a.xyz, out/a.gpkg, out/a.points.csv");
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
