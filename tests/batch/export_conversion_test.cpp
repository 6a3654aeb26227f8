#include "batch/export_conversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "batch/failure_text.h"
#include "batch/table_names.h"
#include "support/batch_stop.h"
#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/check_io.h"
#include "textio/platform.h"
#include "textio/posix/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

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
      {"planted record", csv + tail + "its commit record " + folder.File("e.commit") +
                             " is a file of another user's, a link or a file others may write: "
                             "remove it, or write the outputs elsewhere (-o DIR)"},
  };
  for (const auto& row : rows) {
    const std::string what = row.what;
    veltra::testing::WriteBytes(csv, "old\r\n");
    veltra::testing::WriteBytes(xyz, "old\r\n");
    std::filesystem::remove(xyzTemporary);
    if (what == "read-only") std::filesystem::permissions(xyz, std::filesystem::perms::owner_read);
    if (what == "planted record") {
      veltra::testing::WriteBytes(folder.File("e.commit"), "planted");
      std::filesystem::permissions(folder.File("e.commit"), std::filesystem::perms::all);
    }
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
    if (what == "planted record") {
      EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e.commit")), "planted");
      std::filesystem::remove(folder.File("e.commit"));
    }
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

// A fault of a ground point, which the table pass finds after the layers' reading has gone past
// it, fails the whole export at its line: the layers' warnings after it are not reported, every
// earlier output stays as it was, the GeoPackage's too, and no temporary is left. A block out of
// place before it (a REACH: without its END:) is a warning, not the fault.
TEST_F(ConvertExportTest, AFaultFoundBehindTheLayersKeepsEveryEarlierOutput) {
  veltra::testing::TempFolder folder;
  std::string text = FieldExport(3, "451300.0, 267300.25, x");
  text.insert(0, "BEGIN STREAM NETWORK:\r\nREACH:\r\nREACH:\r\nEND:\r\nEND STREAM NETWORK:\r\n");
  text += "BEGIN LEVEES:\r\nLEVEE ID: 1\r\nSURFACE LINE:\r\n1, x\r\nEND:\r\nEND LEVEES:\r\n";
  veltra::testing::WriteBytes(folder.File("e.txt"), text);
  for (const char* name : {"e.csv", "e.xyz", "e.gpkg"})
    veltra::testing::WriteBytes(folder.File(name), "old\r\n");
  for (const ConversionSettings& settings : {ConversionSettings{}, kTablesOnly}) {
    const ExportOutcome outcome =
        ConvertExport(TablesOf(folder.File("e.txt"), ""), 3, nullptr, settings);
    EXPECT_FALSE(outcome.converted);
    EXPECT_EQ(outcome.error, folder.File("e.txt") +
                                 ":468: expected a number, found \"x\" in \"451300.0, "
                                 "267300.25, x\"");
    ASSERT_EQ(outcome.warningCount, 1);
    EXPECT_EQ(outcome.warnings[0].line, 3u);
  }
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

// One reader, one set of faults: each export fails with the same message at the same line
// whatever the outputs asked for, the tables' reading holding where the layers once read
// otherwise.
TEST_F(ConvertExportTest, AFaultIsTheSameWhateverTheOutputs) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // after the export's path; empty: it converts with every set
  };
  const std::string head = "CROSS-SECTION:\r\nSTREAM ID: A\r\nREACH ID: B\r\n";
  const Case cases[] = {
      {"a Z written as a point", head + "STATION: 1\r\nSURFACE LINE:\r\n1, 2, .\r\n3, 4, 5\r\nEND:\r\n",
       ""},
      {"no STATION: before the surface line",
       head + "CUT LINE:\r\n0, 0\r\n1, 1\r\nSURFACE LINE:\r\n1, 2, 3\r\nEND:\r\n",
       ":7: the cross-section opened at line 1 has no STATION: before its SURFACE LINE:"},
      {"ground points beyond a Station", head + "STATION: 1\r\nSURFACE LINE:\r\n1e308, 0, 1\r\n"
                                                "-1e308, 0, 1\r\nEND:\r\n",
       ":7: a Station beyond the range of a double at this point: check the surface points of its "
       "section"},
      {"a block in a block of the layers, then a cross-section without its END:",
       "BEGIN STREAM NETWORK:\r\nREACH:\r\nREACH:\r\n" + head + "STATION: 1\r\n",
       ":7: the cross-section opened at line 4 has no END: before the end of the export"},
      {"a block of the layers without its END:",
       head + "STATION: 1\r\nSURFACE LINE:\r\n1 2 3\r\nEND:\r\nBEGIN LEVEES:\r\nLEVEE ID: 1\r\n",
       ""},
  };
  const unsigned formatSets[] = {kDefaultFormats, kCsvFormat | kXyzFormat, kGpkgFormat,
                                 kGpkgFormat | kPointsFormat, kPointsFormat};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veltra::testing::TempFolder folder;
    veltra::testing::WriteBytes(folder.File("e.txt"), c.text);
    const ExportTables tables = TablesOf(folder.File("e.txt"), "");
    for (const unsigned formats : formatSets) {
      SCOPED_TRACE(formats);
      const ExportOutcome outcome = ConvertExport(tables, 2, nullptr, {formats, false, {}, {}});
      if (c.error.empty()) {
        EXPECT_TRUE(outcome.converted) << outcome.error;
      } else {
        EXPECT_EQ(outcome.error, tables.exportPath + c.error);
      }
    }
  }
}

// The two mistyped attribute lines of a real export: the export converts with both warnings,
// in the order of their lines, and its tables are those of -f csv,xyz byte for byte; --strict
// fails it.
TEST_F(ConvertExportTest, ValuesThatCostAnAttributeAreWarnings) {
  veltra::testing::TempFolder folder;
  std::string text = FieldExport(3);
  const std::size_t second = text.find("    SURFACE LINE:", text.find("    SURFACE LINE:") + 1);
  text.insert(second, "    BANK POSITIONS:  0.4 582, 0.4746\r\n");
  text.insert(text.find("    SURFACE LINE:"),
              "    REACH LENGTHS:      338.512,      320.966,      2 58.247\r\n");
  veltra::testing::WriteBytes(folder.File("e.txt"), text);
  const ExportTables tables = TablesOf(folder.File("e.txt"), "");
  ASSERT_TRUE(ConvertExport(tables, 2, nullptr, kTablesOnly).converted);
  const std::string csv = veltra::testing::ReadBytes(tables.csvPath);
  const std::string xyz = veltra::testing::ReadBytes(tables.xyzPath);
  const ExportOutcome outcome = ConvertExport(tables, 2, nullptr);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  EXPECT_EQ(outcome.warningCount, 2);
  ASSERT_EQ(outcome.warnings.size(), 2u);
  EXPECT_EQ(outcome.warnings[0].line, 6u);
  EXPECT_EQ(outcome.warnings[0].message,
            "expected REACH LENGTHS: \"LEFT, CHANNEL, RIGHT\" (at most 3), found 4 values in "
            "\"338.512,      320.966,      2 58.247\"; the three reach lengths are left empty");
  EXPECT_EQ(outcome.warnings[1].line, 313u);
  EXPECT_EQ(outcome.summary.warnings, 2);
  EXPECT_EQ(veltra::testing::ReadBytes(tables.csvPath), csv);
  EXPECT_EQ(veltra::testing::ReadBytes(tables.xyzPath), xyz);
  ConversionSettings strict;
  strict.strict = true;
  const ExportOutcome failed = ConvertExport(tables, 2, nullptr, strict);
  EXPECT_FALSE(failed.converted);
  EXPECT_EQ(failed.error, tables.exportPath +
                              ": 2 warnings, and --strict fails an export on any warning: "
                              "nothing written");
  EXPECT_EQ(failed.warningCount, 2);
}

// A WATER ELEVATION: line as long as its profiles make it: 450 profiles, more than 4096
// characters, each elevation in its wse_ column.
TEST_F(ConvertExportTest, AWaterElevationLineAsLongAsItsProfiles) {
  std::string header = "BEGIN HEADER:\r\nPROFILE NAMES:\r\n";
  std::string elevations;
  for (int k = 0; k < 450; ++k) {
    header += "  PF " + std::to_string(k + 1) + "\r\n";
    elevations += (k == 0 ? "" : ", ") + std::to_string(1000 + k) + ".125";
  }
  std::string text = FieldExport(2);
  text.insert(text.find("    SURFACE LINE:"), "    WATER ELEVATION: " + elevations + "\r\n");
  ASSERT_GT(elevations.size(), 4096u);
  veltra::testing::TempFolder folder;
  veltra::testing::WriteBytes(folder.File("e.txt"), header + "END HEADER:\r\n" + text);
  const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("e.txt"), ""), 2, nullptr);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  EXPECT_EQ(outcome.warningCount, 0);
}

// An export of many warnings keeps the first 100, in the order of their lines, and counts them
// all; the failure text of the rest names how many more there are.
TEST_F(ConvertExportTest, KeepsTheFirstHundredWarningsAndCountsTheRest) {
  std::string text;
  for (int s = 0; s < 150; ++s) {
    text += "CROSS-SECTION:\r\nSTREAM ID: A\r\nREACH ID: B\r\nSTATION: " + std::to_string(s) +
            "\r\nBANK POSITIONS: left, 0.5\r\nSURFACE LINE:\r\n1 2 3\r\nEND:\r\n";
  }
  veltra::testing::TempFolder folder;
  veltra::testing::WriteBytes(folder.File("e.txt"), text);
  const ExportTables tables = TablesOf(folder.File("e.txt"), "");
  const ExportOutcome outcome = ConvertExport(tables, 2, nullptr);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  EXPECT_EQ(outcome.warningCount, 150);
  ASSERT_EQ(outcome.warnings.size(), 100u);
  for (std::size_t k = 0; k < outcome.warnings.size(); ++k)
    EXPECT_EQ(outcome.warnings[k].line, 5 + 8 * k);
  EXPECT_EQ(outcome.summary.warnings, 150);
  EXPECT_EQ(MoreWarningsText(tables, 50), tables.exportPath + ": ... and 50 more warnings");
}

// The points table follows the tables' rule: asked for with the GeoPackage of an export
// without ground points, it is left out with a note; asked for alone, the export fails with the
// tables' message.
TEST_F(ConvertExportTest, ThePointsTableIsLeftOutAsTheTablesAre) {
  veltra::testing::TempFolder folder;
  veltra::testing::WriteBytes(folder.File("e.txt"),
                              "CROSS-SECTION:\r\nSTREAM ID: A\r\nREACH ID: B\r\nSTATION: 1\r\n"
                              "CUT LINE:\r\n0, 0\r\n10, 0\r\nEND:\r\n");
  const ExportTables tables = TablesOf(folder.File("e.txt"), "");
  const ExportOutcome outcome =
      ConvertExport(tables, 1, nullptr, {kGpkgFormat | kPointsFormat, false, {}, {}});
  ASSERT_TRUE(outcome.converted) << outcome.error;
  EXPECT_TRUE(outcome.summary.noGroundPoints);
  EXPECT_EQ(outcome.summary.written, unsigned{kGpkgFormat});
  EXPECT_FALSE(std::filesystem::exists(tables.pointsPath));
  const ExportOutcome alone = ConvertExport(tables, 1, nullptr, {kPointsFormat, false, {}, {}});
  EXPECT_EQ(alone.error, tables.exportPath +
                             ":8: the cross-sections hold cut lines only (plan lines, no ground "
                             "points): export the cross-sections with their surface lines");
}

TEST(SummaryLine, NamesTheGeoPackageAndWhatItLacks) {
  const ExportTables tables = TablesOf("x/a.txt", "out");
  ExportSummary summary;
  summary.sections = 2;
  summary.written = kGpkgFormat;
  summary.noGroundPoints = true;
  summary.undefinedSystem = true;
  summary.unknownBlocks = {{"BEGIN RESULTS", 40}};
  summary.unknownBlockCount = 1;
  summary.structures = 6;
  summary.levees = 1;
  summary.sectionsWithoutSurface = 2;  // in the GeoPackage: not passed over
  summary.surfacesOutsideSections = 7;
  summary.profilesInTableOnly = 5000;
  EXPECT_EQ(SummaryLine(tables, summary),
            "x/a.txt: 2 sections, 0 points -> out/a.gpkg (no ground points: no tables); 6 "
            "structures and 1 levee into the GeoPackage; passed over the block BEGIN RESULTS: at "
            "line 40; the water elevations of its 5000 profiles are in the table "
            "water_elevations alone (cross_sections has wse_ columns for at most 1000); the "
            "layers have no coordinate system: give one with --crs EPSG:N, or keep its .prj "
            "beside the export as a.prj");
  summary.written = kDefaultFormats | kPointsFormat;
  summary.noGroundPoints = false;
  summary.undefinedSystem = false;
  summary.unknownBlocks.clear();
  summary.unknownBlockCount = 0;
  summary.structures = summary.levees = 0;
  summary.profilesInTableOnly = 0;
  summary.points = 7;
  EXPECT_EQ(SummaryLine(tables, summary),
            "x/a.txt: 2 sections, 7 points -> out/a.csv, out/a.xyz, out/a.gpkg, out/a.points.csv");
}

TEST(SummaryLine, SaysWhatWasConvertedPassedOverAndItsWarnings) {
  const ExportTables tables = TablesOf("x/a.txt", "out");
  ExportSummary summary;
  summary.sections = 1;
  summary.points = 12;
  EXPECT_EQ(SummaryLine(tables, summary), "x/a.txt: 1 section, 12 points -> out/a.csv, out/a.xyz");
  summary.sections = 3;
  summary.sectionsWithoutSurface = 1;
  summary.surfacesOutsideSections = 2;
  EXPECT_EQ(SummaryLine(tables, summary),
            "x/a.txt: 3 sections, 12 points -> out/a.csv, out/a.xyz; passed over 1 cross-section "
            "without a surface line, 2 surface lines outside the cross-sections");
  summary.warnings = 2;
  summary.unknownBlocks = {{"BEGIN A", 3}, {"Begin B", 9}};
  summary.unknownBlockCount = 4;
  EXPECT_EQ(SummaryLine(tables, summary),
            "x/a.txt: 3 sections, 12 points -> out/a.csv, out/a.xyz; passed over 1 cross-section "
            "without a surface line, 2 surface lines outside the cross-sections, the block BEGIN "
            "A: at line 3, the block Begin B: at line 9, 2 more blocks of a kind not known; 2 "
            "warnings");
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

// What another user may leave at a name an export reads or writes, each refused with its
// message, without waiting, the planted file as it was and the earlier CSV table kept.
TEST_F(ConvertExportTest, WhatIsLeftAtItsNamesIsNeverWrittenNorWaitedFor) {
  struct Row {
    const char* what;
    const char* at;  // the name planted, in the folder
    bool fifo;       // else a hard link of notes.txt
    const char* error;  // after the folder: the failure of the export
  };
  const Row rows[] = {
      {"a FIFO at a temporary's name", "e.csv.tmp", true,
       "e.csv: cannot write the table: its temporary file @/e.csv.tmp is there and is not a "
       "regular file (a FIFO, a device or a link): it is left as it is; remove it, or have its "
       "owner remove it"},
      {"a hard link at a temporary's name", "e.gpkg.tmp", false,
       "e.gpkg: cannot write the GeoPackage: its temporary file @/e.gpkg.tmp is there and is not "
       "a file of your own (another user's, another name of a file, or others may write it): it "
       "is left as it is; remove it, or have its owner remove it"},
      {"a FIFO at an output's name", "e.xyz", true,
       "e.xyz: cannot write the table: it is a FIFO, a device or a socket, not a file: it is "
       "left as it is; remove it or write the outputs elsewhere (-o DIR)"},
      {"a FIFO as the export", "e.txt", true,
       "e.txt: cannot read the export: not a regular file (a pipe, a FIFO or a device), whose "
       "data comes only once: give the export as a file"},
      {"a FIFO at NAME.prj", "e.prj", true,
       "e.prj: cannot read the coordinate system: not a regular file (a FIFO, a device or a "
       "link)"},
  };
  for (const Row& row : rows) {
    veltra::testing::TempFolder folder;
    const std::string dir = folder.path.string();
    const std::string planted = folder.File(row.at), notes = folder.File("notes.txt");
    veltra::testing::WriteBytes(notes, "the user's notes");
    veltra::testing::WriteBytes(folder.File("e.csv"), "old\r\n");
    if (std::string_view(row.at) != "e.txt") veltra::testing::WriteBytes(folder.File("e.txt"), FieldExport(2));
    if (row.fifo) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    } else {
      std::filesystem::create_hard_link(notes, planted);
    }
    const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("e.txt"), ""), 1, nullptr);
    std::string expected = row.error;
    for (std::size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, dir);
    EXPECT_FALSE(outcome.converted) << row.what;
    EXPECT_EQ(outcome.error, dir + "/" + expected) << row.what;
    EXPECT_EQ(veltra::testing::ReadBytes(folder.File("e.csv")), "old\r\n") << row.what;
    EXPECT_EQ(veltra::testing::ReadBytes(notes), "the user's notes") << row.what;
    EXPECT_EQ(std::filesystem::is_fifo(planted), row.fifo) << row.what;
  }
}

// A GeoPackage that another program holds with SQLite's lock, or in WAL mode with its -wal
// beside it, is not replaced: the export fails, every earlier output as it was. The lock is a
// child process's, as another program's would be.
TEST_F(ConvertExportTest, AGeoPackageInUseByAnotherProgramIsNotReplaced) {
  for (const bool wal : {false, true}) {
    veltra::testing::TempFolder folder;
    const std::string gpkg = folder.File("e.gpkg");
    veltra::testing::WriteBytes(folder.File("e.txt"), FieldExport(2));
    veltra::testing::WriteBytes(gpkg, "an earlier GeoPackage");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = -1;
    if (wal) {
      veltra::testing::WriteBytes(gpkg + "-wal", "");
    } else {
      child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(done[1]);
        const int fd = ::open(gpkg.c_str(), O_RDWR);
        struct flock lock{};
        lock.l_type = F_WRLCK;  // SQLite's RESERVED byte, as BEGIN IMMEDIATE takes it
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000001;
        lock.l_len = 1;
        char ok = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n', end;
        const bool told = ::write(ready[1], &ok, 1) == 1 && ::read(done[0], &end, 1) >= 0;
        ::_exit(told ? 0 : 1);
      }
      char ok = 0;
      ASSERT_EQ(::read(ready[0], &ok, 1), 1);
      ASSERT_EQ(ok, 'y');
    }
    const ExportOutcome outcome = ConvertExport(TablesOf(folder.File("e.txt"), ""), 1, nullptr);
    ::close(done[1]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(outcome.converted);
    EXPECT_EQ(outcome.error, gpkg + ": cannot write the GeoPackage: e.gpkg is in use by another "
                                    "program (SQLite's lock on it, or its -wal file beside it): "
                                    "close it there, then convert again");
    EXPECT_EQ(veltra::testing::ReadBytes(gpkg), "an earlier GeoPackage");
    EXPECT_FALSE(std::filesystem::exists(folder.File("e.csv")));
    EXPECT_FALSE(std::filesystem::exists(gpkg + ".tmp"));
  }
}

// The standard's four-digit years: a time beyond the last millisecond of 9999 is that
// millisecond, and the summary says so.
TEST(GeoPackageTime, WithinTheYearsAGeoPackageTakes) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } rows[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.000Z"},
      {1798776245, "2027-01-01T04:04:05.000Z"},
      {253402300799, "9999-12-31T23:59:59.000Z"},
      {253402300800, "9999-12-31T23:59:59.999Z"},
      {INT64_MAX, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& row : rows) EXPECT_EQ(GeoPackageTime(row.seconds), row.text) << row.seconds;
  ExportSummary summary;
  summary.written = kGpkgFormat;
  summary.lastChangeClamped = true;
  EXPECT_EQ(SummaryLine(TablesOf("a.txt", ""), summary),
            "a.txt: 0 sections, 0 points -> a.gpkg; note: the export's time is beyond the year "
            "9999, which a GeoPackage cannot hold: its last change is 9999-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace veltra::batch
