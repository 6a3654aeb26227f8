// The GeoPackage writer's file as SQLite reads it back: the base tables, each layer's rows in
// order with their NULLs, the extents, the geometry columns, the R-tree, the coordinate system;
// layers without a feature absent; failures as values with their condition.
#include "gpkg/geopackage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gpkg/layer_state.h"
#include "support/sqlite_rows.h"
#include "support/temp_files.h"

namespace veltra::gpkg {
namespace {

using Rows = testing::SqliteRows;

Rows Query(const std::string& path, const std::string& sql) {
  return testing::QueryRows(path, sql);
}

// The bytes as SQLite's hex() writes them.
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// A REAL column's value in the shortest form that reads back as the same double.
std::string Real(const char* column) {
  return std::string("iif(") + column + " IS NULL, 'NULL', printf('%!.17g', " + column + "))";
}

std::string One(const std::string& path, const std::string& sql) {
  const Rows rows = Query(path, sql);
  return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "(not one value)";
}

struct Fixture : ::testing::Test {
  testing::TempFolder folder;
  std::string path = folder.File("layers.gpkg");
  GeoPackage geoPackage;
};

// A points layer with Z (a NULL geometry among its features, NULLs and every column type), a
// line layer, a layer declared but given no feature, and the header's attributes table.
struct Written : Fixture {
  void SetUp() override {
    CreateOptions options;
    options.system = {"EPSG", 32633, 32633, "WGS 84 / UTM zone 33N", "PROJCS[\"WGS 84 / UTM zone 33N\"]"};
    options.lastChange = "2027-01-02T03:04:05.000Z";
    ASSERT_FALSE(Failed(Create(geoPackage, path, options)));
    const int points = DeclareLayer(geoPackage, {"surface_points",
                                                 {GeometryType::Point, true, false},
                                                 {{"station", ColumnType::Text},
                                                  {"point", ColumnType::Integer},
                                                  {"distance", ColumnType::Real}}});
    const int banks =
        DeclareLayer(geoPackage, {"bank_points", {GeometryType::Point, false, false}, {}});
    const int lines = DeclareLayer(geoPackage, {"cross_sections",
                                                {GeometryType::LineString, false, false},
                                                {{"river", ColumnType::Text}}});
    const int header =
        DeclareLayer(geoPackage, {"header",
                                  {GeometryType::None, false, false},
                                  {{"name", ColumnType::Text}, {"value", ColumnType::Text}}});
    const double p1[] = {0x1.8p+1, -0x1p-1074, 100.25};  // 3, the least subnormal below 0
    const double p3[] = {-5, 7, 99};
    const Value v1[] = {TextValue("10.5*"), IntegerValue(1), RealValue(0x1.999999999999ap-4)};
    const Value v2[] = {TextValue("10.5*"), IntegerValue(2), NullValue()};
    const Value v3[] = {NullValue(), IntegerValue(3), RealValue(-0x1p-1)};
    ASSERT_FALSE(Failed(AddFeature(geoPackage, points, {false, p1, {}, {}}, v1)));
    ASSERT_FALSE(Failed(AddFeature(geoPackage, points, kNullGeometry, v2)));
    ASSERT_FALSE(Failed(AddFeature(geoPackage, points, {false, p3, {}, {}}, v3)));
    const double line[] = {1, 2, 4, 6, -2, 3};
    const Value river[] = {TextValue("Rhône")};
    ASSERT_FALSE(Failed(AddFeature(geoPackage, lines, {false, line, {}, {}}, river)));
    const Value h1[] = {TextValue("UNITS"), TextValue("METRIC")};
    const Value h2[] = {TextValue("PROFILE NAMES"), TextValue("PF 1,PF 2")};
    ASSERT_FALSE(Failed(AddFeature(geoPackage, header, kNullGeometry, h1)));
    ASSERT_FALSE(Failed(AddFeature(geoPackage, header, kNullGeometry, h2)));
    (void)banks;
    ASSERT_FALSE(Failed(Finish(geoPackage)));
  }
};

TEST_F(Written, IsAGeoPackage12ThatSqliteFindsSound) {
  EXPECT_EQ(One(path, "PRAGMA application_id"), "1196444487");  // 'GPKG'
  EXPECT_EQ(One(path, "PRAGMA user_version"), "10200");
  EXPECT_EQ(One(path, "PRAGMA integrity_check"), "ok");
  EXPECT_TRUE(Query(path, "PRAGMA foreign_key_check").empty());
  // Nothing but the file: no journal beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(Written, ContentsListOnlyTheLayersWithFeaturesWithExactExtents) {
  EXPECT_EQ(Query(path, "SELECT table_name, data_type, identifier, last_change, " + Real("min_x") +
                            ", " + Real("min_y") + ", " + Real("max_x") + ", " + Real("max_y") +
                            ", srs_id FROM gpkg_contents ORDER BY table_name"),
            (Rows{{"cross_sections", "features", "cross_sections", "2027-01-02T03:04:05.000Z",
                   "-2.0", "2.0", "4.0", "6.0", "32633"},
                  {"header", "attributes", "header", "2027-01-02T03:04:05.000Z", "NULL", "NULL",
                   "NULL", "NULL", "NULL"},
                  {"surface_points", "features", "surface_points", "2027-01-02T03:04:05.000Z",
                   "-5.0", "-4.9406564584124654e-324", "3.0", "7.0", "32633"}}));
  EXPECT_EQ(One(path, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%bank_points%'"), "0");
  EXPECT_EQ(Query(path,
                  "SELECT table_name, column_name, geometry_type_name, srs_id, z, m "
                  "FROM gpkg_geometry_columns ORDER BY table_name"),
            (Rows{{"cross_sections", "geom", "LINESTRING", "32633", "0", "0"},
                  {"surface_points", "geom", "POINT", "32633", "1", "0"}}));
}

TEST_F(Written, FeaturesKeepTheirOrderValuesAndNulls) {
  EXPECT_EQ(Query(path, "SELECT fid, geom IS NULL, station, point, " + Real("distance") +
                            ", typeof(distance) FROM surface_points ORDER BY fid"),
            (Rows{{"1", "0", "10.5*", "1", "0.10000000000000001", "real"},
                  {"2", "1", "10.5*", "2", "NULL", "null"},
                  {"3", "0", "NULL", "3", "-0.5", "real"}}));
  EXPECT_EQ(Query(path, "SELECT fid, river, length(geom) FROM cross_sections"),
            (Rows{{"1", "Rhône", std::to_string(8 + 32 + 9 + 3 * 16)}}));
  EXPECT_EQ(Query(path, "SELECT fid, name, value FROM header ORDER BY fid"),
            (Rows{{"1", "UNITS", "METRIC"}, {"2", "PROFILE NAMES", "PF 1,PF 2"}}));
  // The point's Z is the double given: bytes 8 + 5 + 16 of its blob on.
  EXPECT_EQ(One(path, "SELECT hex(substr(geom, 30, 8)) FROM surface_points WHERE fid = 1"),
            "0000000000105940");  // 100.25
  // The geometry column last in the table (a large geometry goes in as a zeroblob written in
  // pieces), the fields in their order.
  EXPECT_EQ(Query(path, "SELECT name, type FROM pragma_table_info('surface_points')"),
            (Rows{{"fid", "INTEGER"},
                  {"station", "TEXT"},
                  {"point", "INTEGER"},
                  {"distance", "REAL"},
                  {"geom", "POINT"}}));
}

TEST_F(Written, EveryGeometryIsInItsRtreeAndTheExtensionIsDeclared) {
  // The R-tree holds 32-bit bounds rounded outwards: each holds the feature's own.
  EXPECT_EQ(Query(path,
                  "SELECT id, minx <= -5 AND maxx >= -5 AND miny <= 7 AND maxy >= 7 "
                  "FROM rtree_surface_points_geom ORDER BY id"),
            (Rows{{"1", "0"}, {"3", "1"}}));
  EXPECT_EQ(One(path, "SELECT minx <= 3 AND maxx >= 3 FROM rtree_surface_points_geom WHERE id = 1"),
            "1");
  EXPECT_EQ(Query(path, "SELECT id, minx, maxx, miny, maxy FROM rtree_cross_sections_geom"),
            (Rows{{"1", "-2.0", "4.0", "2.0", "6.0"}}));
  EXPECT_EQ(Query(path,
                  "SELECT table_name, column_name, extension_name, scope FROM gpkg_extensions "
                  "ORDER BY table_name"),
            (Rows{{"cross_sections", "geom", "gpkg_rtree_index", "write-only"},
                  {"surface_points", "geom", "gpkg_rtree_index", "write-only"}}));
  // The seven triggers of GeoPackage 1.4 (what they do: tests/gpkg/rtree_triggers.py).
  EXPECT_EQ(Query(path,
                  "SELECT substr(name, 27) FROM sqlite_master WHERE type = 'trigger' AND "
                  "tbl_name = 'surface_points' ORDER BY name"),
            (Rows{{"delete"}, {"insert"}, {"update2"}, {"update4"}, {"update5"}, {"update6"},
                  {"update7"}}));
}

// Rows wait and go in many at a time: across full batches and the rest of one, in two layers
// given their features in turns, every row keeps its fid, its texts (from a buffer the caller
// rewrites at once) and its geometry, and sqlite_sequence lists the layers in the order of
// their first features.
TEST_F(Fixture, RowsOfInterleavedLayersKeepTheirValuesAcrossBatches) {
  ASSERT_FALSE(Failed(Create(geoPackage, path, {})));
  const int later = DeclareLayer(geoPackage, {"later", {GeometryType::None, false, false},
                                              {{"name", ColumnType::Text}}});
  const int points = DeclareLayer(geoPackage, {"points", {GeometryType::Point, true, false},
                                               {{"name", ColumnType::Text},
                                                {"n", ColumnType::Integer}}});
  const int pointCount = static_cast<int>(2 * kBatchRows + 5);
  std::string name;
  int laterCount = 0;
  for (int i = 1; i <= pointCount; ++i) {
    if (i % 10 == 1) {  // fewer rows than a batch, the first before the other layer's
      name = "row " + std::to_string(++laterCount);
      const Value text[] = {TextValue(name)};
      ASSERT_FALSE(Failed(AddFeature(geoPackage, later, kNullGeometry, text)));
      name.assign(name.size(), '#');
    }
    name = "point " + std::to_string(i);
    const double xyz[] = {static_cast<double>(i), -static_cast<double>(i), 0.5 * i};
    const Value values[] = {TextValue(name), IntegerValue(i)};
    ASSERT_FALSE(Failed(AddFeature(geoPackage, points,
                                   i % 7 == 0 ? kNullGeometry : Geometry{false, xyz, {}, {}},
                                   values)));
    name.assign(name.size(), '#');
  }
  ASSERT_FALSE(Failed(Finish(geoPackage)));

  const Rows rows = Query(path, "SELECT fid, name, n, geom IS NULL FROM points ORDER BY fid");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(pointCount));
  for (int i = 1; i <= pointCount; ++i) {
    const auto& row = rows[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(row[0], std::to_string(i));
    EXPECT_EQ(row[1], "point " + std::to_string(i));
    EXPECT_EQ(row[2], std::to_string(i));
    EXPECT_EQ(row[3], i % 7 == 0 ? "1" : "0");
  }
  EXPECT_EQ(One(path, "SELECT group_concat(fid || ' ' || name, ', ') FROM later"),
            "1 row 1, 2 row 2, 3 row 3, 4 row 4, 5 row 5, 6 row 6, 7 row 7, 8 row 8, 9 row 9, "
            "10 row 10, 11 row 11, 12 row 12, 13 row 13, 14 row 14");
  EXPECT_EQ(One(path, "SELECT group_concat(name || '=' || seq, ' ') FROM sqlite_sequence"),
            "later=14 points=" + std::to_string(pointCount));
  // Each point's geometry is its own: its envelope holds (fid, -fid).
  EXPECT_EQ(One(path,
                "SELECT count(*) FROM rtree_points_geom "
                "WHERE minx <= id AND maxx >= id AND miny <= -id AND maxy >= -id"),
            std::to_string(pointCount - pointCount / 7));
  EXPECT_EQ(One(path, "SELECT rtreecheck('rtree_points_geom')"), "ok");
}

// A statement takes as many rows as the connection's limit on its parameters allows: the build's
// own, the MinGW build's 32,766 (which 64 rows of 1,014 parameters pass), and the 999 of older
// builds, which take 4 rows of 202 and one row of 602 a statement. Every row keeps its values
// across the batches.
TEST_F(Fixture, RowsOfManyColumnsGoInAsTheConnectionsLimitTakes) {
  struct Case {
    int variableLimit;
    int columns;
  } cases[] = {{0, 1012}, {32766, 1012}, {999, 200}, {999, 600}};
  for (const Case& c : cases) {
    const std::string what =
        std::to_string(c.columns) + " columns at a limit of " + std::to_string(c.variableLimit);
    std::filesystem::remove(path);
    GeoPackage written;
    CreateOptions options;
    options.variableLimit = c.variableLimit;
    ASSERT_FALSE(Failed(Create(written, path, options))) << what;
    LayerDefinition definition{"wide", {GeometryType::Point, false, false}, {}};
    for (int k = 1; k <= c.columns; ++k)
      definition.columns.push_back({"c" + std::to_string(k), ColumnType::Integer});
    const int layer = DeclareLayer(written, definition);
    const int rows = static_cast<int>(2 * kBatchRows + 5);
    std::vector<Value> values;
    for (int i = 1; i <= rows; ++i) {
      values.clear();
      for (int k = 1; k <= c.columns; ++k) values.push_back(IntegerValue(i * 10000 + k));
      const double xy[] = {static_cast<double>(i), 0};
      ASSERT_FALSE(Failed(AddFeature(written, layer, {false, xy, {}, {}}, values))) << what;
      EXPECT_EQ(FeatureCount(written, layer), i);
    }
    const Status finished = Finish(written);
    ASSERT_FALSE(Failed(finished)) << what << ": " << finished.message;
    // Every row's first and last values are its own (fid * 10000 + k), and its point's X its fid.
    const std::string last = "c" + std::to_string(c.columns);
    EXPECT_EQ(One(path, "SELECT count(*) FROM wide WHERE c1 = fid * 10000 + 1 AND " + last +
                            " = fid * 10000 + " + std::to_string(c.columns)),
              std::to_string(rows))
        << what;
    EXPECT_EQ(One(path,
                  "SELECT group_concat(id, ',') FROM (SELECT id FROM rtree_wide_geom "
                  "WHERE minx <= id AND maxx >= id ORDER BY id LIMIT 3)"),
              "1,2,3")
        << what;
  }
}

// A build's limit on a table's columns, or on a statement's parameters where that is smaller (a
// row goes in by one statement), as the layers see it: beside the fid and the geometry.
TEST_F(Fixture, TheColumnLimitIsTheConnections) {
  struct Case {
    int columnLimit, variableLimit;
    std::size_t declarable;
  } cases[] = {{0, 0, 1998}, {100, 0, 98}, {0, 999, 997}, {0, 32766, 1998}};
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    GeoPackage written;
    CreateOptions options;
    options.columnLimit = c.columnLimit;
    options.variableLimit = c.variableLimit;
    ASSERT_FALSE(Failed(Create(written, path, options)));
    EXPECT_EQ(ColumnLimit(written), c.declarable);
    Abandon(written);
  }
}

// A name is an identifier wherever the writer puts it into SQL text: the table, its columns, its
// R-tree and that R-tree's triggers, and a client's edit through them.
TEST_F(Fixture, NamesWithQuotesAndBlanksStandForThemselves) {
  ASSERT_FALSE(Failed(Create(geoPackage, path, {})));
  const int layer = DeclareLayer(geoPackage, {"the \"old\" weir; --",
                                              {GeometryType::Point, false, false},
                                              {{"crest \"z\"", ColumnType::Real}}});
  const double xy[] = {3, 4};
  const Value z[] = {RealValue(2.5)};
  ASSERT_FALSE(Failed(AddFeature(geoPackage, layer, {false, xy, {}, {}}, z)));
  ASSERT_FALSE(Failed(Finish(geoPackage)));
  EXPECT_EQ(One(path, "SELECT \"crest \"\"z\"\"\" FROM \"the \"\"old\"\" weir; --\""), "2.5");
  EXPECT_EQ(One(path, "SELECT rtreecheck('rtree_the \"old\" weir; --_geom')"), "ok");
  EXPECT_EQ(One(path, "SELECT minx || ' ' || maxy FROM \"rtree_the \"\"old\"\" weir; --_geom\""),
            "3.0 4.0");
  EXPECT_EQ(One(path,
                "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                "tbl_name = 'the \"old\" weir; --'"),
            "7");
}

TEST_F(Fixture, TheCoordinateSystemRow) {
  const std::string wkt = R"(PROJCS["Local grid",GEOGCS["GRS 1980"],UNIT["metre",1]])";
  struct Case {
    const char* what;
    CoordinateSystem system;
    std::string srsId;
    std::string blobSrsId;  // the srs_id in the blob's header, little-endian
    Rows row;
  } cases[] = {
      {"an EPSG system",
       {"EPSG", 2056, 2056, "CH1903+ / LV95", R"(PROJCS["CH1903+ / LV95"])"},
       "2056",
       "08080000",
       {{"CH1903+ / LV95", "2056", "EPSG", "2056", R"(PROJCS["CH1903+ / LV95"])"}}},
      {"another authority's, numbered from 100000",
       {"ESRI", 102003, kOwnSrsId, "USA_Contiguous_Albers_Equal_Area_Conic", wkt},
       "100000",
       "A0860100",
       {{"USA_Contiguous_Albers_Equal_Area_Conic", "100000", "ESRI", "102003", wkt}}},
      {"a system of its own",
       {"NONE", kOwnSrsId, kOwnSrsId, "Local grid", wkt},
       "100000",
       "A0860100",
       {{"Local grid", "100000", "NONE", "100000", wkt}}},
      {"none: the undefined Cartesian system",
       {},
       "-1",
       "FFFFFFFF",
       {{"Undefined cartesian SRS", "-1", "NONE", "-1", "undefined"}}},
      {"WGS 84, a row of every GeoPackage", {"EPSG", 4326, 4326, "WGS 84", "GEOGCS"}, "4326", "E6100000", {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    GeoPackage written;
    CreateOptions options;
    options.system = c.system;
    ASSERT_FALSE(Failed(Create(written, path, options))) << c.what;
    const int layer = DeclareLayer(written, {"p", {GeometryType::Point, false, false}, {}});
    const double xy[] = {1, 2};
    ASSERT_FALSE(Failed(AddFeature(written, layer, {false, xy, {}, {}}, {}))) << c.what;
    ASSERT_FALSE(Failed(Finish(written))) << c.what;
    EXPECT_EQ(One(path, "SELECT srs_id FROM gpkg_geometry_columns"), c.srsId) << c.what;
    EXPECT_EQ(One(path, "SELECT srs_id FROM gpkg_contents"), c.srsId) << c.what;
    // The blob's header names the same system.
    EXPECT_EQ(One(path, "SELECT hex(substr(geom, 5, 4)) FROM p"), c.blobSrsId) << c.what;
    if (!c.row.empty()) {
      EXPECT_EQ(Query(path,
                      "SELECT srs_name, srs_id, organization, organization_coordsys_id, "
                      "definition FROM gpkg_spatial_ref_sys WHERE srs_id = " +
                          c.srsId),
                c.row)
          << c.what;
    }
    // The standard's three rows are always there.
    EXPECT_EQ(One(path, "SELECT count(*) FROM gpkg_spatial_ref_sys WHERE srs_id IN (-1, 0, 4326)"),
              "3")
        << c.what;
  }
}

TEST_F(Fixture, MistakesOfTheCallerFailAndEveryLaterCallReturnsTheFirst) {
  ASSERT_FALSE(Failed(Create(geoPackage, path, {})));
  const int layer = DeclareLayer(
      geoPackage, {"l", {GeometryType::LineString, true, false}, {{"n", ColumnType::Integer}}});
  const double twoD[] = {0, 0, 1, 1};
  const Value one[] = {IntegerValue(1)};
  const Status wrongShape = AddFeature(geoPackage, layer, {false, twoD, {}, {}}, one);
  EXPECT_EQ(wrongShape.sqliteCode, kMisuse);
  EXPECT_EQ(wrongShape.message, "l: a geometry that does not fit the layer");
  const Status later = AddFeature(geoPackage, layer, kNullGeometry, {});
  EXPECT_EQ(later.message, wrongShape.message);
  EXPECT_EQ(Finish(geoPackage).message, wrongShape.message);
}

TEST_F(Fixture, ValuesThatDoNotFitTheColumnsFail) {
  const Value text[] = {TextValue("7")};
  const Value real[] = {RealValue(7)};
  const Value two[] = {IntegerValue(1), IntegerValue(2)};
  const Value notUtf8[] = {TextValue("Caf\xE9")};  // Windows-1252, not converted
  struct Case {
    std::span<const Value> values;
    ColumnType type;
    const char* message;
  } cases[] = {
      {text, ColumnType::Integer, "t: a value of another type for c"},
      {real, ColumnType::Integer, "t: a value of another type for c"},
      {two, ColumnType::Integer, "t: 2 values for 1 columns"},
      {notUtf8, ColumnType::Text, "t: a text that is not UTF-8 for c"},
  };
  for (const Case& c : cases) {
    GeoPackage written;
    std::filesystem::remove(path);
    ASSERT_FALSE(Failed(Create(written, path, {})));
    const int layer =
        DeclareLayer(written, {"t", {GeometryType::None, false, false}, {{"c", c.type}}});
    const Status status = AddFeature(written, layer, kNullGeometry, c.values);
    EXPECT_EQ(status.sqliteCode, kMisuse);
    EXPECT_EQ(status.message, c.message);
  }
}

// A name or a system's text that is not UTF-8 fails as the caller's mistake: a system's before
// the file is made, a layer's at its declaration.
TEST_F(Fixture, NamesAndSystemsThatAreNotUtf8Fail) {
  {
    GeoPackage written;
    CreateOptions options;
    options.system = {"NONE", 100000, 100000, "Lambert II \xE9tendu", "PROJCS[\"Lambert II \xE9tendu\"]"};
    const Status status = Create(written, path, options);
    EXPECT_EQ(status.sqliteCode, kMisuse);
    EXPECT_EQ(status.message, "a text of the coordinate system that is not UTF-8");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  struct Case {
    LayerDefinition definition;
    const char* message;
  } cases[] = {
      {{"r\xE9sultats", {GeometryType::None, false, false}, {}}, "a layer name that is not UTF-8"},
      {{"t", {GeometryType::None, false, false}, {{"\xC3", ColumnType::Text}}},
       "t: a column name that is not UTF-8"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    GeoPackage written;
    ASSERT_FALSE(Failed(Create(written, path, {})));
    EXPECT_EQ(DeclareLayer(written, c.definition), -1);
    EXPECT_EQ(Finish(written).message, c.message);
  }
}

TEST_F(Fixture, PathsThatCannotBeCreatedFailWithTheirCondition) {
  struct Case {
    std::string path;
    platform::Condition condition;
  } cases[] = {
      {folder.path.string(), platform::Condition::IsFolder},
      {folder.File("missing/layers.gpkg"), platform::Condition::FolderNotFound},
  };
  for (const Case& c : cases) {
    GeoPackage written;
    const Status status = Create(written, c.path, {});
    EXPECT_TRUE(Failed(status)) << c.path;
    EXPECT_EQ(status.system.condition, c.condition) << c.path;
  }
}

// Every write SQLite makes fails as on a full disk: its own system calls replaced through its
// default VFS (SQLite's documented seam for them), for the scope.
struct FullDisk {
  static constexpr const char* kNames[] = {"write", "pwrite", "pwrite64"};
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  sqlite3_syscall_ptr saved[3] = {};
  static ssize_t Write(int, const void*, std::size_t) { return Full(); }
  static ssize_t PositionedWrite(int, const void*, std::size_t, off_t) { return Full(); }
  static ssize_t Full() {
    errno = ENOSPC;
    return -1;
  }
  FullDisk() {
    const sqlite3_syscall_ptr failing[] = {reinterpret_cast<sqlite3_syscall_ptr>(&Write),
                                           reinterpret_cast<sqlite3_syscall_ptr>(&PositionedWrite),
                                           reinterpret_cast<sqlite3_syscall_ptr>(&PositionedWrite)};
    for (int i = 0; i < 3; ++i) {
      saved[i] = vfs->xGetSystemCall(vfs, kNames[i]);
      if (saved[i] != nullptr) vfs->xSetSystemCall(vfs, kNames[i], failing[i]);
    }
  }
  ~FullDisk() {
    for (int i = 0; i < 3; ++i)
      if (saved[i] != nullptr) vfs->xSetSystemCall(vfs, kNames[i], saved[i]);
  }
};

TEST_F(Fixture, AFullDiskFailsWithItsConditionAndNoException) {
  GeoPackage written;
  Status status;
  {
    FullDisk full;
    status = Create(written, path, {});
    if (!Failed(status)) {
      const int layer = DeclareLayer(written, {"p", {GeometryType::Point, false, false}, {}});
      const double xy[] = {1, 2};
      for (int i = 0; i < 100000 && !Failed(status); ++i)
        status = AddFeature(written, layer, {false, xy, {}, {}}, {});
      if (!Failed(status)) status = Finish(written);
    }
  }
  ASSERT_TRUE(Failed(status));
  EXPECT_EQ(status.sqliteCode & 0xff, SQLITE_FULL);
  EXPECT_EQ(status.message, "database or disk is full");
  // SQLite keeps no error number for a full disk: the condition alone tells it.
  EXPECT_EQ(status.system, (platform::SystemError{platform::Condition::DiskFull, 0}));
  // The GeoPackage's own file, not SQLite's temporary ones.
  EXPECT_EQ(status.fullTemporaryFolder, "");
}

// SQLite opens no FIFO and no device, for writing nor for reading again: a FIFO would hold the
// open for good, a device would take the GeoPackage's bytes (/dev/full as a full disk).
TEST_F(Fixture, SqliteOpensNoFifoOrDevice) {
  const std::string fifo = folder.File("fifo.gpkg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CreateOptions made;
  made.fileMadeByCaller = true;
  for (const auto& [name, options] :
       {std::pair<std::string, CreateOptions>{fifo, made}, {"/dev/full", made}}) {
    if (!std::filesystem::exists(name)) continue;
    GeoPackage written;
    const Status status = Create(written, name, options);
    EXPECT_EQ(status.sqliteCode & 0xff, SQLITE_CANTOPEN) << name << ": " << status.message;
  }
}

// A layer of a higher rank, declared and written first, is listed after the others; a row of a
// large geometry goes in alone, between rows still in their batch, in its place and whole.
TEST_F(Fixture, RanksOrderTheContentsAndLargeRowsKeepTheirPlace) {
  ASSERT_FALSE(Failed(Create(geoPackage, path, {})));
  const int last = DeclareLayer(geoPackage, {"last", {GeometryType::LineString, false, false},
                                             {{"name", ColumnType::Text}}, 1});
  const int first = DeclareLayer(geoPackage, {"first", {GeometryType::Point, false, false}, {}});
  const std::size_t largeVertices = kLargeRowBytes / 16 + 1;
  std::vector<double> large;
  for (std::size_t i = 0; i < largeVertices; ++i) large.insert(large.end(), {1.0 * i, -1.0 * i});
  const std::vector<double> small = {0, 0, 1, 1};
  std::string name;
  for (int n = 1; n <= 5; ++n) {
    const bool isLarge = n == 3 || n == 5;
    std::vector<double> coordinates = isLarge ? large : small;
    name = "line " + std::to_string(n);
    const Value values[] = {TextValue(name)};
    ASSERT_FALSE(Failed(AddFeatureGivingBack(geoPackage, last, {false, coordinates, {}, {}},
                                             coordinates, values)));
    EXPECT_EQ(coordinates.capacity() == 0, isLarge) << n;  // the room of a large one given back
    name.assign(name.size(), '#');
  }
  const double point[] = {5, 5};
  ASSERT_FALSE(Failed(AddFeature(geoPackage, first, {false, point, {}, {}}, {})));
  ASSERT_FALSE(Failed(Finish(geoPackage)));

  EXPECT_EQ(One(path, "SELECT group_concat(table_name) FROM "
                      "(SELECT table_name FROM gpkg_contents ORDER BY rowid)"),
            "first,last");
  EXPECT_EQ(Query(path, "SELECT fid, name, length(geom) FROM last ORDER BY fid"),
            (Rows{{"1", "line 1", "81"},
                  {"2", "line 2", "81"},
                  {"3", "line 3", std::to_string(8 + 32 + 9 + 16 * largeVertices)},
                  {"4", "line 4", "81"},
                  {"5", "line 5", std::to_string(8 + 32 + 9 + 16 * largeVertices)}}));
  EXPECT_EQ(One(path, "SELECT maxx FROM rtree_last_geom WHERE id = 5"),
            std::to_string(largeVertices - 1) + ".0");
}

// A geometry given with a stride (X, Y, Z, M records written as a LINESTRING Z) is the blob its
// packed vertices make, small (encoded whole) or of kStreamedRowBytes and more (its row made with
// a zeroblob, the geometry written into it in pieces), each in its place between the rows of a
// batch, with its values, its extent and its envelope in the R-tree read from the blob's head.
TEST_F(Fixture, AGeometryWithAStrideOrStreamedIsTheBlobOfItsVertices) {
  ASSERT_FALSE(Failed(Create(geoPackage, path, {})));
  const GeometryShape shape{GeometryType::LineString, true, false};
  const int lines = DeclareLayer(geoPackage, {"lines", shape,
                                              {{"name", ColumnType::Text},
                                               {"n", ColumnType::Integer}}});
  const std::size_t streamed = kStreamedRowBytes / 32 + 7;  // past a whole number of pieces
  std::vector<std::string> expected;
  for (int n = 1; n <= 6; ++n) {
    const std::size_t vertices = n % 3 == 2 ? streamed : 3 + n;
    std::vector<double> xyzm, xyz;
    for (std::size_t i = 0; i < vertices; ++i) {
      const double v[4] = {1.5 * i + n, -0.25 * i, 100.0 - i, 7.0 * i};
      xyzm.insert(xyzm.end(), v, v + 4);
      xyz.insert(xyz.end(), v, v + 3);
    }
    std::string blob;
    double unused[4] = {0, 0, 0, 0};
    ASSERT_TRUE(EncodeGeometry({false, xyz, {}, {}}, shape, -1, blob, unused));
    expected.push_back(Hex(blob));
    const std::string name = "line " + std::to_string(n);
    const Value values[] = {n == 5 ? NullValue() : TextValue(name), IntegerValue(n)};
    ASSERT_FALSE(Failed(AddFeature(geoPackage, lines, {false, xyzm, {}, {}, 4}, values)));
  }
  // A column added to the layer comes after the geometry column: a streamed geometry whose row
  // has a value there (SQLite then makes the zeroblob's zeros into the row) is the same blob.
  ASSERT_EQ(DeclareLayer(geoPackage, {"lines", shape,
                                      {{"name", ColumnType::Text},
                                       {"n", ColumnType::Integer},
                                       {"note", ColumnType::Text}}}),
            lines);
  {
    std::vector<double> xyzm;
    for (std::size_t i = 0; i < streamed; ++i) xyzm.insert(xyzm.end(), {1.0 * i, 1.0, 3.0, 4.0});
    std::vector<double> xyz;
    for (std::size_t i = 0; i < streamed; ++i) xyz.insert(xyz.end(), {1.0 * i, 1.0, 3.0});
    std::string blob;
    double unused[4] = {0, 0, 0, 0};
    ASSERT_TRUE(EncodeGeometry({false, xyz, {}, {}}, shape, -1, blob, unused));
    expected.push_back(Hex(blob));
    const Value values[] = {TextValue("line 7"), IntegerValue(7), TextValue("after")};
    ASSERT_FALSE(Failed(AddFeature(geoPackage, lines, {false, xyzm, {}, {}, 4}, values)));
  }
  ASSERT_FALSE(Failed(Finish(geoPackage)));
  EXPECT_EQ(One(path, "SELECT group_concat(name) FROM pragma_table_info('lines')"),
            "fid,name,n,geom,note");
  EXPECT_EQ(One(path, "SELECT note FROM lines WHERE fid = 7"), "after");
  EXPECT_EQ(One(path, "SELECT hex(geom) FROM lines WHERE fid = 7"), expected[6]);
  for (int n = 1; n <= 6; ++n) {
    const std::string fid = std::to_string(n);
    EXPECT_EQ(One(path, "SELECT hex(geom) FROM lines WHERE fid = " + fid), expected[n - 1]) << n;
    EXPECT_EQ(One(path, "SELECT coalesce(name, 'null') || ' ' || n FROM lines WHERE fid = " + fid),
              (n == 5 ? std::string("null") : "line " + fid) + " " + fid);
  }
  EXPECT_EQ(One(path, "SELECT rtreecheck('rtree_lines_geom')"), "ok");
  const std::string maxX = std::to_string(1.5 * static_cast<double>(streamed - 1) + 5);
  const std::string minY = std::to_string(-0.25 * static_cast<double>(streamed - 1));
  EXPECT_EQ(One(path, "SELECT maxx = " + maxX + " AND miny = " + minY +
                          " FROM rtree_lines_geom WHERE id = 5"),
            "1");
  EXPECT_EQ(One(path, "SELECT max_x = " + maxX + " FROM gpkg_contents WHERE table_name = 'lines'"),
            "1");
}

}  // namespace
}  // namespace veltra::gpkg
