// The table layer_styles as SQLite reads it back: QGIS's columns, registered as an attributes
// table, a row a style of a layer that is written and none for one that is not, and the
// failures of the writer.
#include "gpkg/layer_styles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/temp_files.h"

namespace veltra::gpkg {
namespace {

// Checks which styles reach the table layer_styles by writing a GeoPackage and reading the file
// back through plain SQLite. The fixture makes a package with a line layer that has a feature, a
// point layer that has none and an attributes table with a row. The tests pass styles to
// WriteLayerStyles, call Finish and then query the file over a separate read-only connection. A
// query yields its first column as strings, so whole rows are joined in SQL and compared as one
// text.
std::vector<std::string> Column(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::vector<std::string> values;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    // A query that does not compile gives its error text as the single value, so the failed
    // comparison prints the reason.
    values.push_back(std::string("(") + sqlite3_errmsg(db) + ")");
  } else {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      values.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
    }
  }
  // The statement goes first, since sqlite3_close refuses a connection that still has one;
  // finalizing a null statement does nothing.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return values;
}

struct LayerStyles : ::testing::Test {
  testing::TempFolder folder;
  // Built from folder, so it has to be declared after it.
  std::string path = folder.File("styles.gpkg");
  GeoPackage geoPackage;
  int lines = -1, empty = -1, table = -1;

  void SetUp() override {
    CreateOptions options;
    // A fixed time lets the tests compare last_change and update_time as exact strings.
    options.lastChange = "2027-01-02T03:04:05.000Z";
    ASSERT_FALSE(Failed(Create(geoPackage, path, options)));
    lines = DeclareLayer(geoPackage, {"lines", {GeometryType::LineString, false, false}, {}});
    empty = DeclareLayer(geoPackage, {"empty", {GeometryType::Point, false, false}, {}});
    table = DeclareLayer(geoPackage, {"table", {GeometryType::None, false, false},
                                      {{"name", ColumnType::Text}}});
    const double xy[4] = {0, 0, 1, 1};
    ASSERT_FALSE(Failed(AddFeature(geoPackage, lines, {false, xy, {}, {}}, {})));
    const Value name = TextValue("a");
    // The attributes table has a row, so its missing style row comes from its having no geometry
    // and not from its being empty.
    ASSERT_FALSE(Failed(AddFeature(geoPackage, table, kNullGeometry, {&name, 1})));
  }
};

TEST_F(LayerStyles, TheTableAsQgisMakesItWithARowAWrittenLayer) {
  // The style that is written stands second, so its id of 1 below shows that a skipped style uses
  // up no id. The apostrophe and the two-byte character must come back unchanged.
  const LayerStyle styles[] = {{"empty", "empty", "", "<qgis/>", "<sld/>"},
                               {"lines", "lines", "the lines' look", "<qgis>\xC3\xA4</qgis>", "<sld/>"},
                               {"table", "table", "", "<qgis/>", "<sld/>"}};
  ASSERT_FALSE(Failed(WriteLayerStyles(geoPackage, styles)));
  ASSERT_FALSE(Failed(Finish(geoPackage)));
  // In SQL a NULL operand makes the whole || chain NULL, hence the ifnull around columns that may
  // be NULL.
  EXPECT_EQ(Column(path, "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk || ' ' || "
                         "ifnull(dflt_value, '-') FROM pragma_table_info('layer_styles')"),
            (std::vector<std::string>{
                "id INTEGER 1 1 -", "f_table_catalog TEXT(256) 0 0 -",
                "f_table_schema TEXT(256) 0 0 -", "f_table_name TEXT(256) 0 0 -",
                "f_geometry_column TEXT(256) 0 0 -", "styleName TEXT(30) 0 0 -",
                "styleQML TEXT 0 0 -", "styleSLD TEXT 0 0 -", "useAsDefault BOOLEAN 0 0 -",
                "description TEXT 0 0 -", "owner TEXT(30) 0 0 -", "ui TEXT(30) 0 0 -",
                "update_time DATETIME 0 0 strftime('%Y-%m-%dT%H:%M:%fZ','now')"}));
  EXPECT_EQ(Column(path, "SELECT data_type || ' ' || identifier || ' ' || last_change || ' ' || "
                         "ifnull(srs_id, 'NULL') FROM gpkg_contents WHERE table_name = "
                         "'layer_styles'"),
            std::vector<std::string>{"attributes layer_styles 2027-01-02T03:04:05.000Z NULL"});
  // The layer without a feature and the attributes table get no row.
  EXPECT_EQ(Column(path, "SELECT id || '|' || f_table_catalog || '|' || f_table_schema || '|' || "
                         "f_table_name || '|' || f_geometry_column || '|' || styleName || '|' || "
                         "styleQML || '|' || styleSLD || '|' || useAsDefault || '|' || "
                         "description || '|' || owner || '|' || ifnull(ui, 'NULL') || '|' || "
                         "update_time FROM layer_styles"),
            std::vector<std::string>{"1|||lines|geom|lines|<qgis>\xC3\xA4</qgis>|<sld/>|1|the "
                                     "lines' look||NULL|2027-01-02T03:04:05.000Z"});
}

TEST_F(LayerStyles, NoTableWithoutAStyleOfAWrittenLayerAndFailuresAreTheGeoPackages) {
  const LayerStyle none[] = {{"empty", "empty", "", "<qgis/>", ""}};
  ASSERT_FALSE(Failed(WriteLayerStyles(geoPackage, none)));
  // The byte E4 opens a three-byte UTF-8 sequence, but "<" follows, so the text is not valid
  // UTF-8.
  const LayerStyle notUtf8[] = {{"lines", "lines", "", "<qgis>\xE4</qgis>", ""}};
  const Status failed = WriteLayerStyles(geoPackage, notUtf8);
  EXPECT_EQ(failed.sqliteCode, kMisuse);
  EXPECT_EQ(Finish(geoPackage).sqliteCode, kMisuse);  // the first failure stays
  // The first package keeps its failure, so the case without a table needs a fresh one. Its only
  // layer is "lines", while the style is for "empty".
  GeoPackage second;
  const std::string other = folder.File("other.gpkg");
  ASSERT_FALSE(Failed(Create(second, other, {})));
  const int layer = DeclareLayer(second, {"lines", {GeometryType::LineString, false, false}, {}});
  const double xy[4] = {0, 0, 1, 1};
  ASSERT_FALSE(Failed(AddFeature(second, layer, {false, xy, {}, {}}, {})));
  ASSERT_FALSE(Failed(WriteLayerStyles(second, none)));
  ASSERT_FALSE(Failed(Finish(second)));
  // count(*) gives one row even when nothing matches, so a missing table reads as "0" and not as
  // an empty list.
  EXPECT_EQ(Column(other, "SELECT count(*) FROM sqlite_master WHERE name = 'layer_styles'"),
            std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace veltra::gpkg
