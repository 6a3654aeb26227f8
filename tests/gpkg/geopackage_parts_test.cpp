// One GeoPackage of many sources written in parts: a part taken back leaves the file and the
// writer as they were before it (its rows, its tables, its columns, its narrowing), the parts
// kept go on with their fids, a layer declared again takes the union of the columns by their
// names as SQLite compares them, and every row carries its part's text.
#include "gpkg/geopackage_parts.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "gpkg/shape_narrowing.h"
#include "support/sqlite_rows.h"
#include "support/temp_files.h"

namespace veltra::gpkg {
namespace {

using Rows = testing::SqliteRows;

Rows Query(const std::string& path, const std::string& sql) {
  return testing::QueryRows(path, sql);
}

constexpr GeometryShape kLineZm{GeometryType::LineString, true, true};
constexpr GeometryShape kLineZ{GeometryType::LineString, true, false};
constexpr GeometryShape kArea{GeometryType::MultiPolygon, false, false};

struct Parts : ::testing::Test {
  testing::TempFolder folder;
  std::string path = folder.File("run.gpkg");
  GeoPackage geoPackage;

  void SetUp() override {
    CreateOptions options;
    options.parts = true;
    options.partColumn = "source";
    ASSERT_FALSE(Failed(Create(geoPackage, path, options)));
  }
  // A line of two ZM vertices at (x, 0) and (x + 1, 1).
  void AddLine(int layer, double x, std::vector<Value> values) {
    const double xyzm[] = {x, 0, 5, 0, x + 1, 1, 6, 1.5};
    ASSERT_FALSE(Failed(AddFeature(geoPackage, layer, {false, xyzm, {}, {}}, values)));
  }
};

// Part "a" is kept (more rows than one batch), part "b" taken back after it made a table, added
// a column, narrowed the line layer and added rows; part "c" declares the layer once more.
TEST_F(Parts, ATakenBackPartLeavesNothingAndTheKeptOnesGoOn) {
  ASSERT_FALSE(Failed(BeginPart(geoPackage, "a.txt")));
  int lines = DeclareLayer(geoPackage, {"lines", kLineZm, {{"river", ColumnType::Text},
                                                           {"wse_A", ColumnType::Real}}});
  const int header = DeclareLayer(geoPackage, {"header", {GeometryType::None, false, false},
                                               {{"name", ColumnType::Text}}});
  for (int i = 0; i < 70; ++i) AddLine(lines, i, {TextValue("Creek"), RealValue(i)});
  ASSERT_FALSE(Failed(AddFeature(geoPackage, header, kNullGeometry, {{TextValue("UNITS")}})));
  ASSERT_FALSE(Failed(EndPart(geoPackage, true)));

  ASSERT_FALSE(Failed(BeginPart(geoPackage, "b.txt")));
  EXPECT_EQ(DeclareLayer(geoPackage, {"LINES", kLineZm, {{"wse_B", ColumnType::Real},
                                                         {"river", ColumnType::Text}}}),
            lines);
  EXPECT_EQ(ColumnCount(geoPackage, lines), 2u);
  AddLine(lines, 1000, {RealValue(1), TextValue("Brook")});
  const int areas = DeclareLayer(geoPackage, {"areas", kArea, {}});
  const double ring[] = {0, 0, 4, 0, 4, 4, 0, 0};
  const std::uint32_t ringEnds[] = {4}, polygonEnds[] = {1};
  ASSERT_FALSE(Failed(AddFeature(geoPackage, areas, {false, ring, ringEnds, polygonEnds}, {})));
  ASSERT_FALSE(Failed(NarrowLineShape(geoPackage, lines, kLineZ)));
  ASSERT_FALSE(Failed(EndPart(geoPackage, false)));
  EXPECT_EQ(FeatureCount(geoPackage, lines), 70);
  EXPECT_TRUE(ShapeOf(geoPackage, lines).hasM);

  ASSERT_FALSE(Failed(BeginPart(geoPackage, "c.txt")));
  lines = DeclareLayer(geoPackage, {"lines", kLineZm, {{"WSE_a", ColumnType::Real},
                                                      {"wse_C", ColumnType::Real}}});
  AddLine(lines, 70, {RealValue(70.5), RealValue(7)});
  ASSERT_FALSE(Failed(EndPart(geoPackage, true)));
  ASSERT_FALSE(Failed(Finish(geoPackage)));

  // The geometry column last of the table made, the column added later after it: the fields
  // in their order.
  EXPECT_EQ(Query(path, "SELECT name FROM pragma_table_info('lines')"),
            (Rows{{"fid"}, {"source"}, {"river"}, {"wse_A"}, {"geom"}, {"wse_C"}}));
  EXPECT_EQ(Query(path, "SELECT count(*), min(fid), max(fid), count(DISTINCT fid) FROM lines"),
            (Rows{{"71", "1", "71", "71"}}));
  EXPECT_EQ(Query(path, "SELECT source, count(*) FROM lines GROUP BY source ORDER BY source"),
            (Rows{{"a.txt", "70"}, {"c.txt", "1"}}));
  EXPECT_EQ(Query(path, "SELECT fid, source, river, wse_A, wse_C FROM lines WHERE fid IN (70, 71)"),
            (Rows{{"70", "a.txt", "Creek", "69.0", "NULL"}, {"71", "c.txt", "NULL", "70.5", "7.0"}}));
  EXPECT_EQ(Query(path, "SELECT source, name FROM header"), (Rows{{"a.txt", "UNITS"}}));
  EXPECT_EQ(Query(path, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%areas%'"),
            (Rows{{"0"}}));
  EXPECT_EQ(Query(path, "SELECT z, m FROM gpkg_geometry_columns WHERE table_name = 'lines'"),
            (Rows{{"1", "1"}}));
  // The extent of the rows kept only: x from 0 to 71, not the taken back line at 1000.
  EXPECT_EQ(Query(path, "SELECT min_x, max_x FROM gpkg_contents WHERE table_name = 'lines'"),
            (Rows{{"0.0", "71.0"}}));
  EXPECT_EQ(Query(path, "SELECT count(*), max(id) FROM rtree_lines_geom"), (Rows{{"71", "71"}}));
  EXPECT_EQ(Query(path, "SELECT seq FROM sqlite_sequence WHERE name = 'lines'"), (Rows{{"71"}}));
  EXPECT_EQ(Query(path, "PRAGMA integrity_check"), (Rows{{"ok"}}));
}

// A narrowing in a part kept holds for the rows of the parts before it: the layer is Z where a
// later source's lines have no M (those rows written anew at the end, outside every part); one
// in a part taken back holds for none.
TEST_F(Parts, ANarrowingKeptHoldsForEveryPart) {
  ASSERT_FALSE(Failed(BeginPart(geoPackage, "a.txt")));
  const int lines = DeclareLayer(geoPackage, {"lines", kLineZm, {}});
  AddLine(lines, 0, {});
  ASSERT_FALSE(Failed(EndPart(geoPackage, true)));
  ASSERT_FALSE(Failed(BeginPart(geoPackage, "b.txt")));
  EXPECT_EQ(DeclareLayer(geoPackage, {"lines", kLineZm, {}}), lines);
  ASSERT_FALSE(Failed(NarrowLineShape(geoPackage, lines, kLineZ)));
  const double xyz[] = {2, 0, 5, 3, 1, 6};
  ASSERT_FALSE(Failed(AddFeature(geoPackage, lines, {false, xyz, {}, {}}, {})));
  ASSERT_FALSE(Failed(EndPart(geoPackage, true)));
  EXPECT_FALSE(ShapeOf(geoPackage, lines).hasM);
  ASSERT_FALSE(Failed(BeginPart(geoPackage, "c.txt")));
  const GeometryShape lineXy{GeometryType::LineString, false, false};
  ASSERT_FALSE(Failed(NarrowLineShape(geoPackage, lines, lineXy)));
  ASSERT_FALSE(Failed(EndPart(geoPackage, false)));
  EXPECT_TRUE(ShapeOf(geoPackage, lines).hasZ);
  ASSERT_FALSE(Failed(Finish(geoPackage)));
  EXPECT_EQ(Query(path, "SELECT z, m FROM gpkg_geometry_columns"), (Rows{{"1", "0"}}));
  // Every geometry a LINESTRING Z (ISO WKB type 1002) after the header of 8 bytes and the
  // envelope of six doubles.
  EXPECT_EQ(Query(path, "SELECT source, hex(substr(geom, 58, 4)) FROM lines"),
            (Rows{{"a.txt", "EA030000"}, {"b.txt", "EA030000"}}));
}

TEST_F(Parts, PartsOnlyWhereTheGeoPackageWasMadeForThem) {
  EXPECT_EQ(EndPart(geoPackage, true).sqliteCode, kMisuse);
  GeoPackage plain;
  ASSERT_FALSE(Failed(Create(plain, folder.File("plain.gpkg"), {})));
  EXPECT_EQ(BeginPart(plain, "a.txt").sqliteCode, kMisuse);
}

}  // namespace
}  // namespace veltra::gpkg
