// A line layer narrowed after rows were written: the geometries before the narrowing written
// anew in the narrower shape (values, envelope, type code), those after it in that shape, the
// layer's type that shape; a shape that is not narrower refused.
#include "gpkg/shape_narrowing.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpkg/layer_state.h"
#include "support/temp_files.h"

namespace veltra::gpkg {
namespace {

// A line string blob as text: the envelope's value count, the WKB type code and the vertices.
std::string Decoded(const unsigned char* blob, int size) {
  if (blob == nullptr) return "NULL";
  // Indexed by the three-bit envelope code in the flags byte: none, XY, XYZ, XYM, XYZM. The last
  // three codes are not defined and count as no envelope.
  static constexpr int kEnvelopeValues[8] = {0, 4, 6, 6, 8, 0, 0, 0};
  // Flags of 0x05, for example, give (5 >> 1) & 7 = 2, an envelope of six values.
  const int envelope = kEnvelopeValues[(blob[3] >> 1) & 7];
  // The fixed header takes 8 bytes; with an XY envelope of four doubles the WKB starts at byte 40.
  const unsigned char* wkb = blob + 8 + 8 * envelope;
  std::uint32_t type = 0, count = 0;
  // The type follows the byte-order byte and so is unaligned, hence memcpy. The numbers are taken
  // in the machine's own byte order.
  std::memcpy(&type, wkb + 1, 4);
  std::memcpy(&count, wkb + 5, 4);
  // Counted from the blob's size, so values left behind by a narrowing would show up in the text.
  // Two XY vertices make 81 bytes: (81 - 49) / 8 = 4.
  const int values = static_cast<int>(size - (wkb + 9 - blob)) / 8;
  std::string text = "[";
  for (int i = 0; i < envelope; ++i) {
    double value = 0;
    std::memcpy(&value, blob + 8 + 8 * i, 8);
    // The cast drops any fraction, so the tests keep to whole numbers.
    text += (i > 0 ? " " : "") + std::to_string(static_cast<int>(value));
  }
  text += "] type " + std::to_string(type) + ":";
  for (int i = 0; i < values; ++i) {
    double value = 0;
    std::memcpy(&value, wkb + 9 + 8 * i, 8);
    text += " " + std::to_string(static_cast<int>(value));
  }
  return text;
}

std::vector<std::string> Geometries(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT geom FROM lines ORDER BY fid", -1, &statement, nullptr);
  std::vector<std::string> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // The blob's pointer holds only until the next step, so each row is decoded at once.
    rows.push_back(Decoded(static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0)),
                           sqlite3_column_bytes(statement, 0)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

std::string One(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  // Stays when the query does not compile or gives no row, and equals none of the expected values.
  std::string value = "(none)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

constexpr GeometryShape kXy{GeometryType::LineString, false, false};
constexpr GeometryShape kZ{GeometryType::LineString, true, false};
constexpr GeometryShape kZm{GeometryType::LineString, true, true};

// The layer starts in the widest shape, XYZM, so that there is something to narrow.
struct NarrowedLayer : ::testing::Test {
  testing::TempFolder folder;
  std::string path = folder.File("lines.gpkg");
  GeoPackage geoPackage;
  int layer = -1;
  void SetUp() override {
    ASSERT_FALSE(Failed(Create(geoPackage, path, {})));
    layer = DeclareLayer(geoPackage, {"lines", kZm, {{"n", ColumnType::Integer}}});
  }
  // The coordinates are flat, with as many values a vertex as the layer's shape has at that
  // moment: a line of two vertices takes 8 values at first, 6 after kZ and 4 after kXy.
  Status AddLine(std::vector<double> coordinates, int n) {
    const Value values[] = {IntegerValue(n)};
    return AddFeature(geoPackage, layer, {false, coordinates, {}, {}}, values);
  }
};

// Rows inserted and rows still pending in the layer's batch, a NULL geometry among them, each
// narrowing written into every geometry before it.
TEST_F(NarrowedLayer, GeometriesBeforeEachNarrowingLoseTheValuesItLeavesOut) {
  ASSERT_FALSE(Failed(AddLine({1, 2, 3, 4, 5, 6, 7, 8}, 1)));
  const Value null[] = {IntegerValue(2)};
  ASSERT_FALSE(Failed(AddFeature(geoPackage, layer, kNullGeometry, null)));
  // Adds kBatchRows + 2 rows, which makes kBatchRows + 4 with the two above: more than one batch
  // holds.
  for (int n = 3; n < static_cast<int>(kBatchRows) + 5; ++n)
    ASSERT_FALSE(Failed(AddLine({10, 20, 30, 40, 50, 60, 70, 80}, n)));
  ASSERT_FALSE(Failed(NarrowLineShape(geoPackage, layer, kZ)));
  ASSERT_FALSE(Failed(AddLine({11, 12, 13, 14, 15, 16}, 100)));
  // The rows from before kZ are narrowed a second time here, the one added since for the first
  // time.
  ASSERT_FALSE(Failed(NarrowLineShape(geoPackage, layer, kXy)));
  ASSERT_FALSE(Failed(AddLine({21, 22, 23, 24}, 101)));
  ASSERT_FALSE(Failed(Finish(geoPackage)));

  const std::vector<std::string> rows = Geometries(path);
  ASSERT_EQ(rows.size(), kBatchRows + 6);
  EXPECT_EQ(rows[0], "[1 5 2 6] type 2: 1 2 5 6");
  EXPECT_EQ(rows[1], "NULL");
  // The last row added before the first narrowing, n = kBatchRows + 4.
  EXPECT_EQ(rows[kBatchRows + 3], "[10 50 20 60] type 2: 10 20 50 60");
  // Written as XYZ 11 12 13, 14 15 16: the Z values 13 and 16 are gone, and the envelope is X
  // 11..14, Y 12..15.
  EXPECT_EQ(rows[kBatchRows + 4], "[11 14 12 15] type 2: 11 12 14 15");
  EXPECT_EQ(rows[kBatchRows + 5], "[21 23 22 24] type 2: 21 22 23 24");
  EXPECT_EQ(One(path, "SELECT z || m || geometry_type_name FROM gpkg_geometry_columns"),
            "00LINESTRING");
  // The rewriting must leave the other columns and the row order alone, the row with the NULL
  // geometry included.
  EXPECT_EQ(One(path, "SELECT group_concat(n) FROM (SELECT n FROM lines ORDER BY fid LIMIT 3)"),
            "1,2,3");
  EXPECT_EQ(One(path, "SELECT rtreecheck('rtree_lines_geom')"), "ok");
  // One less than the rows of the table, as the NULL geometry has no entry in the index.
  EXPECT_EQ(One(path, "SELECT count(*) FROM rtree_lines_geom"), std::to_string(kBatchRows + 5));
}

TEST_F(NarrowedLayer, DroppingTheMKeepsTheZAndItsEnvelope) {
  // Z runs 3..9 and M 4..8, so an envelope taken from the wrong value would differ.
  ASSERT_FALSE(Failed(AddLine({1, 2, 3, 4, 5, 6, 9, 8}, 1)));
  ASSERT_FALSE(Failed(NarrowLineShape(geoPackage, layer, kZ)));
  ASSERT_FALSE(Failed(Finish(geoPackage)));
  // The envelope: X 1..5, Y 2..6, Z 3..9.
  EXPECT_EQ(Geometries(path), std::vector<std::string>{"[1 5 2 6 3 9] type 1002: 1 2 3 5 6 9"});
  EXPECT_EQ(One(path, "SELECT z || m FROM gpkg_geometry_columns"), "10");
}

TEST_F(NarrowedLayer, AShapeThatIsNotNarrowerFails) {
  ASSERT_FALSE(Failed(NarrowLineShape(geoPackage, layer, kZm)));  // its own: nothing to do
  ASSERT_FALSE(Failed(NarrowLineShape(geoPackage, layer, kXy)));
  // The layer in each package below is XY: kZ would widen it, Point is another geometry type, and
  // 7 and -1 are no layers of it.
  const struct {
    int layer;
    GeometryShape shape;
  } cases[] = {{0, kZ}, {0, {GeometryType::Point, false, false}}, {7, kXy}, {-1, kXy}};
  for (const auto& c : cases) {
    // A failure stays with its GeoPackage, so each case gets a new one; otherwise a later case
    // could pass on an earlier failure.
    GeoPackage other;
    ASSERT_FALSE(Failed(Create(other, folder.File("other.gpkg"), {})));
    DeclareLayer(other, {"lines", kXy, {}});
    EXPECT_EQ(NarrowLineShape(other, c.layer, c.shape).sqliteCode, kMisuse) << c.layer;
    Abandon(other);
  }
  Abandon(geoPackage);
}

}  // namespace
}  // namespace veltra::gpkg
