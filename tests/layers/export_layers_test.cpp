#include "layers/export_layers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "gpkg/geopackage_parts.h"
#include "support/temp_files.h"

namespace veltra {
namespace {

using export_layers_detail::PointAlong;
using export_layers_detail::WseColumnNames;

TEST(WseColumnNames, RunsOfOtherBytesBecomeOneUnderscoreAndCollisionsAreNumbered) {
  EXPECT_EQ(
      WseColumnNames({"PF 1", "10 yr", "10-yr", "100 yr (peak)", "15Mar2004 0600", "10_yr",
                      "Hochwasser \xC3\xA4", ""}),
      (std::vector<std::string>{"wse_PF_1", "wse_10_yr", "wse_10_yr_2", "wse_100_yr_peak_",
                                "wse_15Mar2004_0600", "wse_10_yr_3", "wse_Hochwasser_", "wse_"}));
}

// SQLite takes names that differ only in the case of ASCII letters for one column: they are
// numbered as the same name, and a number already taken in another case is passed over.
TEST(WseColumnNames, NamesAlikeButForLetterCaseAreNumbered) {
  struct Case {
    std::vector<std::string> profiles;
    std::vector<std::string> columns;
  } cases[] = {
      {{"Max WS", "MAX WS", "max ws"}, {"wse_Max_WS", "wse_MAX_WS_2", "wse_max_ws_3"}},
      {{"A_2", "a", "A"}, {"wse_A_2", "wse_a", "wse_A_3"}},
      {{"PF 1", "pf-1", "PF 2"}, {"wse_PF_1", "wse_pf_1_2", "wse_PF_2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WseColumnNames(c.profiles), c.columns);
}

TEST(PointAlong, MeasuresTheFractionAlongThePlanLengthFromTheFirstVertex) {
  // Two legs of 30 and 10: a quarter of 40 lies on the first, three quarters on the second.
  const std::vector<PlanPoint> line = {{0, 0}, {30, 0}, {30, 10}};
  struct Case {
    double fraction;
    double x, y;
  };
  const Case cases[] = {{0, 0, 0},   {0.25, 10, 0}, {0.75, 30, 0}, {0.875, 30, 5},
                        {1, 30, 10}, {-0.5, 0, 0},  {1.5, 30, 10}};
  for (const Case& c : cases) {
    const PlanPoint at = PointAlong(line, c.fraction);
    EXPECT_EQ(at.x, c.x) << c.fraction;
    EXPECT_EQ(at.y, c.y) << c.fraction;
  }
  EXPECT_EQ(PointAlong({{5, 6}}, 0.5).x, 5);  // one vertex: that vertex
}

// The one value of a query on the GeoPackage, as SQLite's text of it ("NULL" for NULL).
std::string One(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value = "(no row)";
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    value = std::string("(") + sqlite3_errmsg(db) + ")";
  } else if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(statement, 0);
    value = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// Any number of profiles, on the MinGW build's limit of 32,766 parameters a statement: each
// profile's water elevation of each section is a row of water_elevations, and for up to 1,000
// profiles also a wse_ column of cross_sections; beyond that, the table alone (the summary's
// note counts them). The 2,000 and 5,000 are more columns than SQLite's default 2,000 allow. A
// build that takes 999 parameters (older ones) takes a row of 498 profiles, not of 1,000.
TEST(LayerSink, EveryProfilesWaterElevationIsKeptForAnyNumberOfProfiles) {
  struct Case {
    int profiles;
    int wseColumns;
    int variableLimit = 32766;
  } cases[] = {{3, 3},    {498, 498}, {1000, 1000},    {1001, 0},
               {2000, 0}, {5000, 0},  {498, 498, 999}, {1000, 0, 999}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.profiles) + " profiles at a limit of " +
                             std::to_string(c.variableLimit) + " parameters";
    testing::TempFolder folder;
    const std::string path = folder.File("profiles.gpkg");
    gpkg::GeoPackage geoPackage;
    gpkg::CreateOptions options;
    options.variableLimit = c.variableLimit;
    ASSERT_FALSE(gpkg::Failed(gpkg::Create(geoPackage, path, options))) << what;
    LayerWriter writer;
    writer.geoPackage = &geoPackage;
    const RecordSink sink = LayerSink(writer);
    ExportRecords records;
    // "Max WS" and "MAX WS" first: one column to SQLite but for the number.
    for (int k = 1; k <= c.profiles; ++k)
      records.header.profileNames.push_back(k == 1   ? "Max WS"
                                            : k == 2 ? "MAX WS"
                                                     : "PF " + std::to_string(k));
    ASSERT_TRUE(sink.take(sink.context, RecordKind::Header, records)) << what;
    // Three sections: all elevations (k + section / 4), none, and all but the last profile's.
    for (int n = 1; n <= 3; ++n) {
      CrossSectionRecord& section = records.section;
      section.river = "North Creek";
      section.reach = "Upper";
      section.station = std::to_string(100 * n);
      section.cutLine = {{0, 0}, {10, static_cast<double>(n)}};
      section.waterElevations.clear();
      if (n != 2) {
        for (int k = 1; k <= c.profiles; ++k) section.waterElevations.push_back(k + n / 4.0);
      }
      if (n == 3) section.waterElevations.back().reset();
      ASSERT_TRUE(sink.take(sink.context, RecordKind::CrossSection, records)) << what;
    }
    FinishLayers(writer);
    const gpkg::Status finished = gpkg::Finish(geoPackage);
    ASSERT_FALSE(gpkg::Failed(finished)) << what << ": " << finished.message;

    EXPECT_EQ(writer.profilesInTableOnly, c.wseColumns == 0 ? c.profiles : 0) << what;
    // The table's rows are no features of a layer; the water surfaces are: one a profile with
    // an elevation, all of the first section's, none of the second's, all but one of the third's.
    EXPECT_EQ(writer.features, 3 + 2 * c.profiles - 1) << what;
    EXPECT_EQ(One(path,
                  "SELECT count(*) FROM pragma_table_info('cross_sections') "
                  "WHERE name LIKE 'wse!_%' ESCAPE '!'"),
              std::to_string(c.wseColumns))
        << what;
    EXPECT_EQ(One(path,
                  "SELECT data_type FROM gpkg_contents WHERE table_name = "
                  "'water_elevations'"),
              "attributes");
    EXPECT_EQ(One(path, "SELECT count(*) || ' ' || count(elevation) FROM water_elevations"),
              std::to_string(3 * c.profiles) + " " + std::to_string(2 * c.profiles - 1))
        << what;
    const std::string last = "PF " + std::to_string(c.profiles);
    EXPECT_EQ(One(path,
                  "SELECT group_concat(printf('%d %s %s %s %s %s', section_fid, river, "
                  "reach, station, profile, ifnull(elevation, 'NULL')), '; ') FROM "
                  "water_elevations WHERE profile IN ('MAX WS', '" +
                      last + "') ORDER BY fid"),
              "1 North Creek Upper 100 MAX WS 2.25; 1 North Creek Upper 100 " + last + " " +
                  std::to_string(c.profiles) +
                  ".25; 2 North Creek Upper 200 MAX WS NULL; "
                  "2 North Creek Upper 200 " +
                  last +
                  " NULL; 3 North Creek Upper 300 MAX WS "
                  "2.75; 3 North Creek Upper 300 " +
                  last + " NULL")
        << what;
    // The rows of each section follow the profiles' order.
    EXPECT_EQ(One(path,
                  "SELECT count(*) FROM water_elevations WHERE fid != "
                  "(section_fid - 1) * " +
                      std::to_string(c.profiles) +
                      " + CASE profile WHEN 'Max WS' THEN 1 WHEN 'MAX WS' THEN 2 "
                      "ELSE CAST(substr(profile, 4) AS INTEGER) END"),
              "0")
        << what;
    if (c.wseColumns > 0) {
      EXPECT_EQ(One(path,
                    "SELECT group_concat(ifnull(wse_Max_WS, 'NULL') || ' ' || "
                    "ifnull(wse_MAX_WS_2, 'NULL'), ', ') FROM cross_sections"),
                "1.25 2.25, NULL NULL, 1.75 2.75")
          << what;
    }
  }
}

// In a GeoPackage of many exports, the bounds on wse_ columns hold for the union of every
// export's: an export whose profiles would take cross_sections beyond 1,000 of them keeps its
// water elevations in water_elevations alone, and the exports after it whose profiles have
// their columns already get them.
TEST(LayerSink, TheWseColumnsOfManyExportsStayWithinTheBoundsTogether) {
  testing::TempFolder folder;
  const std::string path = folder.File("run.gpkg");
  gpkg::GeoPackage geoPackage;
  gpkg::CreateOptions options;
  options.parts = true;
  options.partColumn = "source";
  ASSERT_FALSE(gpkg::Failed(gpkg::Create(geoPackage, path, options)));
  struct Export {
    const char* source;
    const char* prefix;  // of its 600 profiles' names
    bool ownColumns;
  } exports[] = {{"a.txt", "A", true}, {"b.txt", "B", false}, {"c.txt", "A", true}};
  for (const Export& e : exports) {
    ASSERT_FALSE(gpkg::Failed(gpkg::BeginPart(geoPackage, e.source)));
    LayerWriter writer;
    writer.geoPackage = &geoPackage;
    writer.stylesByOwner = true;
    const RecordSink sink = LayerSink(writer);
    ExportRecords records;
    for (int k = 1; k <= 600; ++k)
      records.header.profileNames.push_back(e.prefix + std::to_string(k));
    ASSERT_TRUE(sink.take(sink.context, RecordKind::Header, records));
    CrossSectionRecord& section = records.section;
    section.river = "North Creek";
    section.reach = "Upper";
    section.station = "100";
    section.cutLine = {{0, 0}, {10, 1}};
    for (int k = 1; k <= 600; ++k) section.waterElevations.push_back(k);
    ASSERT_TRUE(sink.take(sink.context, RecordKind::CrossSection, records));
    FinishLayers(writer);
    EXPECT_EQ(writer.profilesInTableOnly, e.ownColumns ? 0 : 600) << e.source;
    const gpkg::Status ended = gpkg::EndPart(geoPackage, true);
    ASSERT_FALSE(gpkg::Failed(ended)) << e.source << ": " << ended.message;
  }
  const gpkg::Status finished = gpkg::Finish(geoPackage);
  ASSERT_FALSE(gpkg::Failed(finished)) << finished.message;
  EXPECT_EQ(One(path,
                "SELECT count(*) FROM pragma_table_info('cross_sections') "
                "WHERE name LIKE 'wse!_%' ESCAPE '!'"),
            "600");
  EXPECT_EQ(One(path,
                "SELECT group_concat(source || ' ' || ifnull(wse_A600, 'NULL'), ', ') "
                "FROM cross_sections"),
            "a.txt 600.0, b.txt NULL, c.txt 600.0");
  EXPECT_EQ(One(path, "SELECT count(*) FROM water_elevations"), "1800");
}

// A section's numbers as rows and columns a filter and a join take: river_station beside the
// station as written in every layer with a station, the NVALUES pairs as rows of n_values
// joined to cross_sections by section_fid, and each profile with a water elevation a line of
// water_surfaces at that elevation (the second section gives one profile's extents only).
TEST(LayerSink, StationsAsNumbersNValuesAsRowsAndTheWaterSurfaces) {
  testing::TempFolder folder;
  const std::string path = folder.File("sections.gpkg");
  gpkg::GeoPackage geoPackage;
  ASSERT_FALSE(gpkg::Failed(gpkg::Create(geoPackage, path, {})));
  LayerWriter writer;
  writer.geoPackage = &geoPackage;
  const RecordSink sink = LayerSink(writer);
  ExportRecords records;
  records.header.profileNames = {"10 yr", "100 yr"};
  ASSERT_TRUE(sink.take(sink.context, RecordKind::Header, records));
  struct Section {
    const char* station;
    bool interpolated;
    std::vector<NumberPair> nValues;
  } sections[] = {{"1000", false, {{"0", "0.06"}, {"0.25", "0.035"}, {"0.75", "0.06"}}},
                  {"950.5", true, {}},
                  {"12+50", false, {{"0", "0.045"}}}};
  for (const Section& s : sections) {
    CrossSectionRecord& section = records.section;
    section.river = "North Creek";
    section.reach = "Upper";
    section.station = s.station;
    section.interpolated = s.interpolated;
    section.nValues = s.nValues;
    section.cutLine = {{0, 0}, {10, 0}, {20, 0}};
    section.groundPoints = {{0, 0, 5}, {20, 0, 5}};
    section.bankLeft = 0.25;
    section.waterElevations = {212.5, std::nullopt};
    section.waterSurfaceExtents.clear();
    if (section.station == "950.5") {
      section.waterElevations = {212.25, 213.75};
      section.waterSurfaceExtents = {{4, 0, 8, 0}};
    }
    if (section.station == "12+50") {  // its one extent line could not be read
      section.waterSurfaceExtents = {{0, 0, 0, 0}};
      section.waterSurfaceExtents[0].lost = true;
    }
    ASSERT_TRUE(sink.take(sink.context, RecordKind::CrossSection, records)) << s.station;
  }
  records.structure.station = "975*";
  records.structure.cutLine = {{0, 5}, {20, 5}};
  records.structure.surfaceLine = {{0, 5, 7}, {20, 5, 7}};
  ASSERT_TRUE(sink.take(sink.context, RecordKind::Structure, records));
  FinishLayers(writer);
  ASSERT_FALSE(gpkg::Failed(gpkg::Finish(geoPackage)));

  for (const char* layer : {"cross_sections", "surface_lines", "surface_points", "bank_points",
                            "water_surface_extents", "water_surfaces"}) {
    EXPECT_EQ(One(path, std::string("SELECT group_concat(DISTINCT station || '=' || "
                                    "ifnull(river_station, 'NULL') || ':' || typeof(station)) "
                                    "FROM ") + layer),
              layer == std::string("water_surface_extents") ? "950.5=950.5:text"
              : layer == std::string("water_surfaces")      ? "1000=1000.0:text,950.5=950.5:text"
                                                            : "1000=1000.0:text,950.5=950.5:text,12+50=NULL:text")
        << layer;
  }
  for (const char* layer : {"structures", "structure_profiles"})
    EXPECT_EQ(One(path, std::string("SELECT station || '=' || river_station FROM ") + layer),
              "975*=975.0")
        << layer;
  EXPECT_EQ(One(path, "SELECT data_type FROM gpkg_contents WHERE table_name = 'n_values'"),
            "attributes");
  EXPECT_EQ(One(path,
                "SELECT group_concat(n.fid || ' ' || n.section_fid || ' ' || c.station || ' ' || "
                "n.river || ' ' || n.reach || ' ' || n.station || ' ' || n.fraction || ' ' || "
                "n.n || ' ' || typeof(n.fraction), '; ') FROM n_values n JOIN cross_sections c "
                "ON c.fid = n.section_fid ORDER BY n.fid"),
            "1 1 1000 North Creek Upper 1000 0.0 0.06 real; "
            "2 1 1000 North Creek Upper 1000 0.25 0.035 real; "
            "3 1 1000 North Creek Upper 1000 0.75 0.06 real; "
            "4 3 12+50 North Creek Upper 12+50 0.0 0.045 real");
  // The first section's 10 yr over the whole cut line (3 vertices), the second's 10 yr between
  // its extent points, on one leg (2), and its 100 yr, which has no extents, over the whole cut
  // line; the third's 10 yr, whose extent line was lost, none. The vertices counted from the blob: its header of 8 bytes and an envelope
  // of 6 doubles, the WKB's 9 bytes and 3 doubles a vertex (water_surface_test.cpp has the
  // vertices themselves).
  EXPECT_EQ(One(path,
                "SELECT group_concat(station || ' ' || interpolated || ' ' || profile || ' ' || "
                "elevation || ' ' || ((length(geom) - 8 - 48 - 9) / 24), '; ') FROM "
                "water_surfaces ORDER BY fid"),
            "1000 0 10 yr 212.5 3; 950.5 1 10 yr 212.25 2; 950.5 1 100 yr 213.75 3");
  EXPECT_EQ(One(path, "SELECT z FROM gpkg_geometry_columns WHERE table_name = 'water_surfaces'"),
            "1");
  EXPECT_EQ(writer.features, 3 + 3 + 6 + 3 + 1 + 3 + 1 + 1);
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

  EXPECT_EQ(Text(path, "SELECT group_concat(table_name) FROM (SELECT table_name FROM "
                       "gpkg_contents WHERE data_type = 'features' ORDER BY rowid)"),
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
