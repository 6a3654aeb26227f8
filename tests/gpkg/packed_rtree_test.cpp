// The R-tree packed in bulk: its bounds rounded as SQLite's R-tree module rounds them, the
// Hilbert order, and a tree of three levels that the module itself checks, queries and edits.
#include "gpkg/packed_rtree.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpkg/geopackage.h"
#include "support/temp_files.h"

namespace veltra::gpkg {
namespace {

TEST(RtreeBounds, AreTheFloatsTheModuleKeeps) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE VIRTUAL TABLE r USING rtree(id, minx, maxx, miny, maxy)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const double values[] = {0.1,         -0.1,  500140.5, 5200020.3125,     5200020.3,
                           -5200020.3,  1e-40, -1e-40,   0x1.fffffffp+127, 3,
                           0x1.000001p0};
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO r VALUES (1, ?1, ?1, 0, 0)", -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "SELECT minx, maxx FROM r WHERE id = 1", -1, &read, nullptr);
  for (double value : values) {
    sqlite3_exec(db, "DELETE FROM r", nullptr, nullptr, nullptr);
    sqlite3_bind_double(insert, 1, value);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    EXPECT_EQ(static_cast<double>(RtreeLowerBound(value)), sqlite3_column_double(read, 0)) << value;
    EXPECT_EQ(static_cast<double>(RtreeUpperBound(value)), sqlite3_column_double(read, 1)) << value;
    sqlite3_reset(read);
    // The bounds hold the value wherever it is in the normal range of a float; below it the
    // module's rounding gives way, as the module's own does.
    if (std::abs(value) >= 0x1p-126) {
      EXPECT_LE(RtreeLowerBound(value), value);
      EXPECT_GE(RtreeUpperBound(value), value);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(read);
  sqlite3_close(db);
}

// The first 64 places of the curve fill the 8 × 8 corner of the grid, each once, each a step
// from the one before.
TEST(HilbertIndex, RunsThroughTheCornerBlockStepByStep) {
  std::vector<int> xs(64, -1), ys(64, -1);
  for (std::uint32_t x = 0; x < 8; ++x) {
    for (std::uint32_t y = 0; y < 8; ++y) {
      const std::uint32_t index = HilbertIndex(x, y);
      ASSERT_LT(index, 64u) << x << "," << y;
      EXPECT_EQ(xs[index], -1) << "index " << index << " twice";
      xs[index] = static_cast<int>(x);
      ys[index] = static_cast<int>(y);
    }
  }
  for (int i = 1; i < 64; ++i)
    EXPECT_EQ(std::abs(xs[i] - xs[i - 1]) + std::abs(ys[i] - ys[i - 1]), 1) << "index " << i;
  EXPECT_EQ(HilbertIndex(65535, 0), 0xFFFFFFFFu);  // the curve ends at the other corner of its side
}

struct Rows {
  std::string path;
  sqlite3* db = nullptr;
  explicit Rows(const std::string& file) : path(file) { sqlite3_open(path.c_str(), &db); }
  ~Rows() { sqlite3_close(db); }
  int Run(const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  std::string One(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value = "(failed: ";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      value += sqlite3_errmsg(db);
      value += ")";
    } else if (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      value = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(statement);
    return value;
  }
};

// 6000 points on a spiral, every tenth without geometry: more leaves than one node holds (51 a
// node at the default page size), so the tree has three levels.
TEST(PackedRtree, IsATreeTheModuleChecksQueriesAndEdits) {
  testing::TempFolder folder;
  const std::string path = folder.File("spiral.gpkg");
  int inWindow = 0;  // the points inside the window below, counted as they are written
  {
    GeoPackage geoPackage;
    ASSERT_FALSE(Failed(Create(geoPackage, path, {})));
    const int layer = DeclareLayer(geoPackage, {"p", {GeometryType::Point, false, false}, {}});
    for (int i = 0; i < 6000; ++i) {
      const double xy[] = {i * std::cos(i * 0.01), i * std::sin(i * 0.01)};
      const Geometry geometry = i % 10 == 9 ? kNullGeometry : Geometry{false, xy, {}, {}};
      if (!geometry.isNull && xy[0] >= -2000.5 && xy[0] <= 1500.5 && xy[1] >= -300.5 &&
          xy[1] <= 4000.5)
        ++inWindow;
      ASSERT_FALSE(Failed(AddFeature(geoPackage, layer, geometry, {})));
    }
    ASSERT_FALSE(Failed(Finish(geoPackage)));
  }
  Rows rows(path);
  EXPECT_EQ(rows.One("SELECT rtreecheck('rtree_p_geom')"), "ok");
  EXPECT_EQ(rows.One("SELECT hex(substr(data, 1, 2)) FROM rtree_p_geom_node WHERE nodeno = 1"),
            "0002");  // 5400 features: 106 leaves, 3 nodes above them, the root
  EXPECT_EQ(rows.One("SELECT count(*) FROM rtree_p_geom"), "5400");
  EXPECT_EQ(rows.One("SELECT count(*) FROM rtree_p_geom_rowid"), "5400");
  // A window query through the index finds exactly the points inside it (none lies within the
  // rounding of a float of the window's edges).
  const std::string window =
      "minx >= -2000.5 AND maxx <= 1500.5 AND miny >= -300.5 AND maxy <= 4000.5";
  EXPECT_EQ(rows.One("SELECT count(*) FROM rtree_p_geom WHERE " + window),
            std::to_string(inWindow));
  EXPECT_GT(inWindow, 100);
  // The module goes on from the packed tree: an insert that splits a full leaf, a delete.
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(
        rows.Run("INSERT INTO rtree_p_geom VALUES (" + std::to_string(10000 + i) + ", 1, 2, 3, 4)"),
        SQLITE_OK);
  }
  ASSERT_EQ(rows.Run("DELETE FROM rtree_p_geom WHERE id = 1"), SQLITE_OK);
  EXPECT_EQ(rows.One("SELECT rtreecheck('rtree_p_geom')"), "ok");
  EXPECT_EQ(rows.One("SELECT count(*) FROM rtree_p_geom"), "5459");
}

// The key a layer of large geometries sorts by (its index, fid and envelope in one blob, the
// geometry left out of the sort) packs the same tree, node for node, as the geometries sorted
// beside their index: points on a spiral, lines of two vertices and empty and null geometries.
TEST(PackedRtree, TheKeyOfLargeGeometriesPacksTheSameTree) {
  testing::TempFolder folder;
  const std::string path = folder.File("lines.gpkg");
  {
    GeoPackage geoPackage;
    ASSERT_FALSE(Failed(Create(geoPackage, path, {})));
    const int layer =
        DeclareLayer(geoPackage, {"l", {GeometryType::LineString, false, false}, {}});
    for (int i = 0; i < 3000; ++i) {
      const double xy[] = {i * std::cos(i * 0.01), i * std::sin(i * 0.01), i * 0.5, -i * 0.25};
      Geometry geometry{false, xy, {}, {}};
      if (i % 10 == 9) geometry = kNullGeometry;
      if (i % 10 == 4) geometry.coordinates = {};  // empty
      ASSERT_FALSE(Failed(AddFeature(geoPackage, layer, geometry, {})));
    }
    ASSERT_FALSE(Failed(Finish(geoPackage)));
  }
  Rows rows(path);
  ASSERT_EQ(rows.Run("CREATE VIRTUAL TABLE keyed USING rtree(id, minx, maxx, miny, maxy)"),
            SQLITE_OK);
  double extent[4];
  for (int i = 0; i < 4; ++i) {
    static constexpr const char* kColumns[4] = {"min_x", "max_x", "min_y", "max_y"};
    extent[i] = std::strtod(
        rows.One(std::string("SELECT printf('%!.17g', ") + kColumns[i] + ") FROM gpkg_contents")
            .c_str(),
        nullptr);
  }
  ASSERT_EQ(PackRtree(rows.db, "l", "keyed", extent, true), SQLITE_OK);
  EXPECT_EQ(rows.One("SELECT rtreecheck('keyed')"), "ok");
  EXPECT_EQ(rows.One("SELECT count(*) FROM keyed"), "2400");
  for (const char* shadow : {"node", "rowid", "parent"}) {
    const std::string all = std::string("SELECT group_concat(hex(a) || hex(b)) FROM (SELECT ") +
                            (shadow == std::string("node") ? "nodeno AS a, data AS b"
                             : shadow == std::string("rowid") ? "rowid AS a, nodeno AS b"
                                                              : "nodeno AS a, parentnode AS b") +
                            " FROM ";
    EXPECT_EQ(rows.One(all + "keyed_" + shadow + " ORDER BY a)"),
              rows.One(all + "rtree_l_geom_" + shadow + " ORDER BY a)"))
        << shadow;
  }
}

}  // namespace
}  // namespace veltra::gpkg
