// The one reader of the systems a user gives: --crs by code or file and NAME.prj, the same rules
// for a file either way, and the messages of each failure.
#include "batch/system_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_files.h"

namespace veltra::batch {
namespace {

using testing::WriteBytes;

TEST(SystemOfOption, CodesAndFilesOrTheUsageError) {
  testing::TempFolder folder;
  const std::string code = folder.File("code.txt");
  WriteBytes(code, "EPSG:32633\n");
  const std::string empty = folder.File("empty.prj");
  WriteBytes(empty, "");
  const std::string huge = folder.File("huge.prj");
  WriteBytes(huge, std::string(1024 * 1024 + 1, ' '));
  const std::string missing = folder.File("missing.prj");
  const struct {
    std::string crs;
    const char* organization;  // nullptr: a usage error
    std::int32_t code;
    std::string error;
  } rows[] = {
      {"EPSG:2271", "EPSG", 2271, ""},
      {"esri:102003", "ESRI", 102003, ""},
      {code, "EPSG", 32633, ""},  // a file holding a code, as NAME.prj may
      {"EPSG:999999", nullptr, 0, "unknown coordinate system 'EPSG:999999'"},
      {"ESRI:1", nullptr, 0, "unknown coordinate system 'ESRI:1'"},
      {"EPSG:x", nullptr, 0,
       "option '--crs' takes EPSG:N with N a positive whole number, not 'EPSG:x'"},
      {"ESRI:-5", nullptr, 0,
       "option '--crs' takes ESRI:N with N a positive whole number, not 'ESRI:-5'"},
      {empty, nullptr, 0,
       "cannot read the coordinate system of '--crs " + empty + "': the file is empty"},
      {huge, nullptr, 0,
       "cannot read the coordinate system of '--crs " + huge +
           "': longer than 1 MiB, which no coordinate system is"},
      {missing, nullptr, 0,
       "cannot read the coordinate system of '--crs " + missing + "': no such file"},
      {folder.path.string(), nullptr, 0,
       "cannot read the coordinate system of '--crs " + folder.path.string() +
           "': it is a folder"},
  };
  for (const auto& row : rows) {
    gpkg::CoordinateSystem system;
    std::string error;
    const bool read = SystemOfOption(row.crs, system, error);
    EXPECT_EQ(read, row.organization != nullptr) << row.crs;
    if (row.organization != nullptr) {
      EXPECT_EQ(system.organization, row.organization) << row.crs;
      EXPECT_EQ(system.code, row.code) << row.crs;
    } else {
      EXPECT_EQ(error, row.error);
    }
  }
}

// NAME.prj: none there is no system and no failure; one there that gives no system fails with
// its name; a file like the one before it gives the same system.
TEST(SystemOfPrj, AbsentReadOrFailedWithTheFilesName) {
  testing::TempFolder folder;
  const std::string prj = folder.File("reach.prj");
  gpkg::CoordinateSystem system;
  std::string error;
  EXPECT_TRUE(SystemOfPrj(prj, system, error));
  EXPECT_EQ(system.organization, "");

  WriteBytes(prj, "\xEF\xBB\xBF" "EPSG:2180");
  EXPECT_TRUE(SystemOfPrj(prj, system, error)) << error;
  EXPECT_EQ(system.organization, "EPSG");
  EXPECT_EQ(system.code, 2180);
  EXPECT_TRUE(SystemOfPrj(prj, system, error));  // the same bytes again
  EXPECT_EQ(system.code, 2180);
  WriteBytes(prj, "EPSG:32633");
  EXPECT_TRUE(SystemOfPrj(prj, system, error));
  EXPECT_EQ(system.code, 32633);

  const struct {
    std::string bytes;
    std::string error;
  } failures[] = {
      {"", prj + ": cannot read the coordinate system: the file is empty"},
      {"no system", prj + ": cannot read the coordinate system: unrecognized format / unknown name"},
      {std::string(1024 * 1024 + 1, ' '),
       prj + ": cannot read the coordinate system: longer than 1 MiB, which no coordinate system is"},
  };
  for (const auto& failure : failures) {
    WriteBytes(prj, failure.bytes);
    system = {"EPSG", 1, 1, "left from before", ""};
    EXPECT_FALSE(SystemOfPrj(prj, system, error));
    EXPECT_EQ(error, failure.error);
  }
  std::filesystem::remove(prj);
  std::filesystem::create_directory(prj);
  EXPECT_FALSE(SystemOfPrj(prj, system, error));
  EXPECT_EQ(error, prj + ": cannot read the coordinate system: it is a folder");
}

}  // namespace
}  // namespace veltra::batch
