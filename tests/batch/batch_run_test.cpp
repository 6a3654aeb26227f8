#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_files.h"

namespace veltra::batch {
namespace {

using namespace batch_run_detail;

TEST(BatchRun, ExportsOfAFolderByTheirExtension) {
  const std::pair<const char*, bool> rows[] = {
      {"reach.sdf", true}, {"reach.txt", true}, {"REACH.GEO", true}, {"reach.Gis", true},
      {"a.b.txt", true},   {"reach.csv", false}, {"reach", false},   {".txt", false},
      {"reach.txt~", false}, {"reach.txt.bak", false},
  };
  for (const auto& [name, isExport] : rows) EXPECT_EQ(HasExportExtension(name), isExport) << name;
}

// A file is taken for an export by a block keyword anywhere in it, however spelt; UTF-16 text
// and a file that cannot be read are left to the conversion to tell about.
TEST(BatchRun, AFolderFileHoldsAnExportBlockOrNot) {
  testing::TempFolder folder;
  const std::string longLine(70000, 'x');
  const std::pair<std::string, bool> rows[] = {
      {"BEGIN HEADER:\r\nUNITS: METRIC\r\n", true},
      {"# a comment\n\n  begin   stream network:\n", true},
      {"BEGINSTREAMNETWORK:\n", true},
      {"notes\n" + longLine + "\n   CROSS-SECTION:\n", true},  // far in, after a long line
      {"NUMBER OF CROSS-SECTIONS: 11", true},                  // no line end at the end
      {"\xFF\xFE" "B\0E\0", true},
      {std::string("B\0E\0G\0I\0N\0", 10), true},
      {"Exports of the North Creek model.\r\nSee CROSS-SECTIONS.md, 2 profiles.\r\n", false},
      {"", false},
      {longLine + "CROSS-SECTION:\n", false},  // a keyword at the end of a longer line is none
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string path = folder.File("file" + std::to_string(i) + ".txt");
    testing::WriteBytes(path, rows[i].first);
    EXPECT_EQ(HoldsExportBlock(path), rows[i].second) << i;
  }
  EXPECT_TRUE(HoldsExportBlock(folder.File("missing.txt")));
}

TEST(BatchRun, ClosingLineCountsTheRun) {
  EXPECT_EQ(ClosingLine(1, 0, 0), "1 export converted, 0 failed");
  EXPECT_EQ(ClosingLine(0, 3, 0), "0 exports converted, 3 failed");
  EXPECT_EQ(ClosingLine(12, 1, 1), "12 exports converted, 1 failed; passed over 1 file that is no export");
  EXPECT_EQ(ClosingLine(2, 0, 4), "2 exports converted, 0 failed; passed over 4 files that are no exports");
  EXPECT_EQ(ClosingLine(2, 0, 1, 3),
            "2 exports converted, 0 failed; passed over 1 file that is no export and 3 outputs of "
            "VELTRA_BATCH's own");
}

// The NAME.prj beside an export, which a wildcard over its folder also names.
TEST(BatchRun, ACoordinateSystemsFileByItsName) {
  const std::pair<const char*, bool> rows[] = {
      {"f01.prj", true}, {"F01.PRJ", true}, {"a.b.Prj", true},   {".prj", false},
      {"prj", false},    {"f01.txt", false}, {"f01.prj.txt", false}, {"f01.prjx", false},
  };
  for (const auto& [name, system] : rows) EXPECT_EQ(IsSystemFileName(name), system) << name;
}

// The names the program writes, which a wildcard over a folder after a first run also names.
TEST(BatchRun, TheProgramsOwnOutputsByTheirNames) {
  const std::pair<const char*, bool> rows[] = {
      {"f01.csv", true},          {"f01.XYZ", true},      {"f01.gpkg", true},
      {"f01.points.csv", true},   {"f01.csv.tmp", true},  {"f01.gpkg.tmp.old", true},
      {"f01.commit", true},       {"f01.Xlsx", true},     {"f01.xlsx.tmp", true},
      {"f01.sdf", false},         {"f01.txt", false},
      {"csv", false},             {".csv", false},        {"f01.csv.bak", false},
      // SQLite's files beside a GeoPackage a GIS program holds open
      {"f01.gpkg-wal", true},     {"f01.gpkg-shm", true}, {"f01.GPKG-journal", true},
      {"f01.txt-wal", false},
  };
  for (const auto& [name, own] : rows) EXPECT_EQ(IsOwnOutputName(name), own) << name;
}

}  // namespace
}  // namespace veltra::batch
