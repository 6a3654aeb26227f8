#include "batch/table_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_files.h"

namespace veltra::batch {
namespace {

// Only the last extension is replaced, and a dot that begins the file name starts no extension. An
// output folder replaces the export's own folder, with or without its final slash.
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

// Plans the exports as one batch and returns the message of the conflict found, empty for none. An
// empty output folder puts the tables beside each export.
std::string Conflict(const std::vector<std::string>& exports, const char* outputFolder = "") {
  std::vector<ExportTables> plan;
  for (const std::string& path : exports) plan.push_back(TablesOf(path, outputFolder));
  return ConflictOf(plan);
}

// The message names the CSV table although the XYZ tables collide as well. The same two exports
// pass with their tables beside them and are refused once a common output folder brings both to
// out/reach.csv.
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

// The one GeoPackage of a run (--into) is no output of an export, nor an export, nor are its
// temporary and its record.
TEST(IntoConflictOf, TheRunsGeoPackageIsNoExportsOutputNorAnExport) {
  struct Row {
    const char* into;
    const char* outputFolder;
    std::string conflict;
  } rows[] = {
      {"all.gpkg", "", ""},
      {"out/all.gpkg", "out", ""},
      {"a/reach.gpkg", "", "'a/reach.gpkg' of --into is also an output of 'a/reach.txt', 'a/reach.gpkg'"},
      {"out/reach.gpkg", "out", "'out/reach.gpkg' of --into is also an output of 'a/reach.txt', 'out/reach.gpkg'"},
      // Its commit record is that of an export named so.
      {"a/y.gpkg", "", "'a/y.gpkg.commit' of --into is also an output of 'a/y.gpkg.txt', 'a/y.gpkg.commit'"},
      {"out/y.gpkg", "", ""},
  };
  for (const Row& row : rows) {
    std::vector<ExportTables> plan;
    for (const char* path : {"a/reach.txt", "a/y.gpkg.txt"})
      plan.push_back(TablesOf(path, row.outputFolder));
    EXPECT_EQ(IntoConflictOf(plan, row.into, std::string(row.into) + ".commit"), row.conflict)
        << row.into;
  }
  const std::vector<ExportTables> plan = {TablesOf("a/reach.gpkg", "out")};
  EXPECT_EQ(IntoConflictOf(plan, "a/reach.gpkg", "a/reach.gpkg.commit"),
            "'a/reach.gpkg' of --into is the export 'a/reach.gpkg'");
}

// Paths that spell one folder in other ways, and links, name the same files: an export is never
// replaced by a table of its own, nor one table written by two exports.
TEST(ConflictOf, OneFileHoweverItsPathIsSpelt) {
  veltra::testing::TempFolder folder;
  const std::string f = folder.path.string();
  std::filesystem::create_directory(folder.path / "sub");
  // The files exist so that they can be recognised under another name. The exports below sub are
  // never created, so a missing export must not upset the check.
  for (const char* name : {"a.txt", "a.dat", "r.csv", "x.txt"})
    veltra::testing::WriteBytes(folder.File(name), "export\r\n");
  // A link back to the folder itself: same/a.txt is a.txt.
  std::filesystem::create_directory_symlink(folder.path, folder.path / "same");
  std::filesystem::create_hard_link(folder.File("x.txt"), folder.File("y.csv"));

  // The message spells the table as the later export does: the first one's own table would read
  // /./a.csv, yet /a.csv is expected.
  EXPECT_EQ(Conflict({f + "/./a.txt", f + "/a.txt"}),
            "'" + f + "/./a.txt' and '" + f + "/a.txt' would both write '" + f + "/a.csv'");
  EXPECT_EQ(Conflict({f + "/sub/../a.txt", f + "/a.dat"}),
            "'" + f + "/sub/../a.txt' and '" + f + "/a.dat' would both write '" + f +
                "/a.csv'");
  EXPECT_EQ(Conflict({f + "/same/a.txt", f + "/a.dat"}),
            "'" + f + "/same/a.txt' and '" + f + "/a.dat' would both write '" + f + "/a.csv'");
  // With "/." as the output folder the table's path is f/./r.csv, which differs from the export's
  // path as text but is the same file.
  EXPECT_EQ(Conflict({f + "/r.csv"}, (f + "/.").c_str()),
            "'" + f + "/r.csv' would be replaced by a table of '" + f + "/r.csv'");
  // y.csv is x.txt under another name: the table of y.dat would replace the export x.txt.
  EXPECT_EQ(Conflict({f + "/x.txt", f + "/sub/y.dat"}, f.c_str()),
            "'" + f + "/x.txt' would be replaced by a table of '" + f + "/sub/y.dat'");
  // The same file name in two different folders is no conflict, as the tables stay in their own
  // folders.
  EXPECT_EQ(Conflict({f + "/a.txt", f + "/sub/a.txt"}), "");
}

// A table whose name is a symbolic link writes the file it leads to: where that is the other
// export's table, the two exports would both write it, whether it exists yet or not.
TEST(ConflictOf, ATableThatLeadsToAnotherIsThatTable) {
  veltra::testing::TempFolder folder;
  const std::string f = folder.path.string();
  std::filesystem::create_directory(folder.path / "out");
  std::filesystem::create_symlink("b.csv", folder.path / "out" / "a.csv");
  EXPECT_EQ(Conflict({f + "/a.txt", f + "/b.txt"}, (f + "/out").c_str()),
            "'" + f + "/a.txt' and '" + f + "/b.txt' would both write '" + f + "/out/b.csv'");
  veltra::testing::WriteBytes(folder.File("out/b.csv"), "table\r\n");
  EXPECT_EQ(Conflict({f + "/b.txt", f + "/a.txt"}, (f + "/out").c_str()),
            "'" + f + "/b.txt' and '" + f + "/a.txt' would both write '" + f + "/out/a.csv'");
  EXPECT_EQ(Conflict({f + "/a.txt", f + "/c.txt"}, (f + "/out").c_str()), "");
}

}  // namespace
}  // namespace veltra::batch
