#include "layers/export_layers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/temp_files.h"

namespace veltra {
namespace {

using export_layers_detail::AppendCsvField;
using export_layers_detail::PointAlong;
using export_layers_detail::WseColumnNames;

TEST(WseColumnNames, RunsOfOtherBytesBecomeOneUnderscoreAndCollisionsAreNumbered) {
  EXPECT_EQ(WseColumnNames({"PF 1", "10 yr", "10-yr", "100 yr (peak)", "15Mar2004 0600", "10_yr",
                            "Hochwasser \xC3\xA4", ""}),
            (std::vector<std::string>{"wse_PF_1", "wse_10_yr", "wse_10_yr_2", "wse_100_yr_peak_",
                                      "wse_15Mar2004_0600", "wse_10_yr_3", "wse_Hochwasser_",
                                      "wse_"}));
}

TEST(PointAlong, MeasuresTheFractionAlongThePlanLengthFromTheFirstVertex) {
  // Two legs of 30 and 10: a quarter of 40 lies on the first, three quarters on the second.
  const std::vector<PlanPoint> line = {{0, 0}, {30, 0}, {30, 10}};
  struct Case {
    double fraction;
    double x, y;
  };
  const Case cases[] = {{0, 0, 0},      {0.25, 10, 0},  {0.75, 30, 0},
                        {0.875, 30, 5}, {1, 30, 10},    {-0.5, 0, 0},
                        {1.5, 30, 10}};
  for (const Case& c : cases) {
    const PlanPoint at = PointAlong(line, c.fraction);
    EXPECT_EQ(at.x, c.x) << c.fraction;
    EXPECT_EQ(at.y, c.y) << c.fraction;
  }
  EXPECT_EQ(PointAlong({{5, 6}}, 0.5).x, 5);  // one vertex: that vertex
}

TEST(AppendCsvField, QuotesAFieldWithACommaQuoteOrLineEndAsRfc4180Says) {
  const std::pair<const char*, const char*> cases[] = {
      {"North Creek", "North Creek"},   {"Weir, old", "\"Weir, old\""},
      {"the \"old\" one", "\"the \"\"old\"\" one\""},
      {"two\nlines", "\"two\nlines\""}, {"", ""}};
  for (const auto& [field, written] : cases) {
    std::string out;
    AppendCsvField(out, field);
    EXPECT_EQ(out, written);
  }
}

std::string Text(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string value = "(none)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// Centerlines and levees are written as they come; a line without the M (a levee without the Z)
// that every line before it had narrows its layer, those lines included, and the two layers are
// listed after a layer whose first feature came later.
TEST(LayerSink, LinesWithoutZOrMNarrowTheirLayerAndTheLinesBefore) {
  testing::TempFolder folder;
  const std::string path = folder.File("lines.gpkg");
  gpkg::GeoPackage geoPackage;
  ASSERT_FALSE(gpkg::Failed(gpkg::Create(geoPackage, path, {})));
  LayerWriter writer;
  writer.geoPackage = &geoPackage;
  const RecordSink sink = LayerSink(writer);
  ExportRecords records;
  records.levee.id = "L1";
  records.levee.vertices = {{0, 0, 5.0}, {1, 1, 6.0}};
  ASSERT_TRUE(sink.take(sink.context, RecordKind::Levee, records));
  records.reach.reach = "Upper";
  records.reach.centerline = {{0, 0, 10.0, 0.0}, {3, 4, 9.0, 5.0}};
  ASSERT_TRUE(sink.take(sink.context, RecordKind::Reach, records));
  records.reach.reach = "Lower";
  records.reach.centerline = {{3, 4, 9.0, std::nullopt}, {6, 8, 8.0, std::nullopt}};
  ASSERT_TRUE(sink.take(sink.context, RecordKind::Reach, records));
  records.levee.id = "L2";
  records.levee.vertices = {{2, 2, std::nullopt}, {3, 3, 7.0}};
  ASSERT_TRUE(sink.take(sink.context, RecordKind::Levee, records));
  records.endPoint.x = 1;
  ASSERT_TRUE(sink.take(sink.context, RecordKind::EndPoint, records));
  FinishLayers(writer);
  ASSERT_FALSE(gpkg::Failed(gpkg::Finish(geoPackage)));

  EXPECT_EQ(Text(path, "SELECT group_concat(table_name) FROM "
                       "(SELECT table_name FROM gpkg_contents ORDER BY rowid)"),
            "network_points,centerlines,levees");
  EXPECT_EQ(Text(path, "SELECT group_concat(table_name || ' ' || z || m) FROM "
                       "(SELECT * FROM gpkg_geometry_columns ORDER BY table_name)"),
            "centerlines 10,levees 00,network_points 00");
  // A line of two vertices X, Y, Z: header 8, envelope X, Y, Z 48, WKB 9 and 48.
  EXPECT_EQ(Text(path, "SELECT group_concat(reach || ' ' || length(geom)) FROM centerlines"),
            "Upper 113,Lower 113");
  EXPECT_EQ(Text(path, "SELECT group_concat(id || ' ' || length(geom)) FROM levees"),
            "L1 81,L2 81");
}

}  // namespace
}  // namespace veltra
