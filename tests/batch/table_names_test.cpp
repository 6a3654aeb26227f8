#include "batch/table_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::batch {
namespace {

TEST(TablesOf, NamesBesideTheExportOrInTheOutputFolder) {
  struct Row {
    const char* exportPath;
    const char* outputFolder;
    const char* csvPath;
    const char* xyzPath;
  } rows[] = {
      {"reach.txt", "", "reach.csv", "reach.xyz"},
      {"exports/reach.txt", "", "exports/reach.csv", "exports/reach.xyz"},
      {"exports/reach.v2.txt", "", "exports/reach.v2.csv", "exports/reach.v2.xyz"},  // last dot
      {"exports/reach", "", "exports/reach.csv", "exports/reach.xyz"},  // no extension
      {"exports/.geo", "", "exports/.geo.csv", "exports/.geo.xyz"},    // a leading dot only
      {"exports/reach.txt", "out", "out/reach.csv", "out/reach.xyz"},
      {"exports/reach.txt", "out/", "out/reach.csv", "out/reach.xyz"},
      {"/data/x y.txt", "/tmp", "/tmp/x y.csv", "/tmp/x y.xyz"},
  };
  for (const Row& row : rows) {
    const ExportTables tables = TablesOf(row.exportPath, row.outputFolder);
    EXPECT_EQ(tables.exportPath, row.exportPath);
    EXPECT_EQ(tables.csvPath, row.csvPath) << row.exportPath << " " << row.outputFolder;
    EXPECT_EQ(tables.xyzPath, row.xyzPath) << row.exportPath << " " << row.outputFolder;
  }
}

std::string Conflict(const std::vector<std::string>& exports, const char* outputFolder = "") {
  std::vector<ExportTables> plan;
  for (const std::string& path : exports) plan.push_back(TablesOf(path, outputFolder));
  return ConflictOf(plan);
}

TEST(ConflictOf, TwoExportsOfOneTableNameAreRefused) {
  EXPECT_EQ(Conflict({"a/reach.txt", "b/reach.txt"}), "");
  EXPECT_EQ(Conflict({"a/reach.txt", "b/reach.txt"}, "out"),
            "'a/reach.txt' and 'b/reach.txt' would both write 'out/reach.csv'");
  EXPECT_EQ(Conflict({"a/reach.txt", "a/reach.geo"}),
            "'a/reach.txt' and 'a/reach.geo' would both write 'a/reach.csv'");
  EXPECT_EQ(Conflict({"a/reach.txt", "a/reach.txt"}),
            "'a/reach.txt' and 'a/reach.txt' would both write 'a/reach.csv'");
  // An export that a table would replace.
  EXPECT_EQ(Conflict({"a/reach.csv"}), "'a/reach.csv' would be replaced by a table of 'a/reach.csv'");
  EXPECT_EQ(Conflict({"a/one.txt", "a/two.xyz", "a/two.txt"}),
            "'a/two.xyz' and 'a/two.txt' would both write 'a/two.csv'");
}

}  // namespace
}  // namespace veltra::batch
