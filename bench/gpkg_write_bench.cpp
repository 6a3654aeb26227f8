// The GeoPackage writer against the floor of SQLite itself, on generated ground points:
//
//   gpkg_write_bench writer|floor POINTS OUTPUT
//
// Both write the same rows into OUTPUT: cross-sections of 20 to 200 ground points in projected
// coordinates, each section a LINESTRINGZ feature of surface_lines and each point a POINTZ
// feature of surface_points with the columns VELTRA_BATCH gives them. `writer` goes through
// src/gpkg/ (the R-tree of both layers built at the end, the extents, the metadata tables);
// `floor` inserts the same rows, the same geometry blobs, with prepared statements in one
// transaction with the same pragmas, into tables without index, triggers or metadata. Prints the
// wall time of the whole run in seconds; bench/gpkg runs both under /usr/bin/time for the peak
// memory.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gpkg/geopackage.h"

namespace {

using namespace veltra::gpkg;

// A small deterministic generator, so both modes write the same rows.
struct Random {
  // Xorshift needs a state other than zero: from zero each shift and XOR gives zero again, and
  // every draw would be the same.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Keeps the top 53 bits, which a double holds exactly, and scales them by 2^-53, so the result
  // runs from 0 up to 1 - 2^-53 and never reaches 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
};

// The two lists run in step: point i has its coordinates at vertices[3 * i] to vertices[3 * i + 2]
// and its Station at distances[i], so distances.size() is the point count.
struct Section {
  std::string station;
  std::vector<double> vertices;   // X, Y, Z
  std::vector<double> distances;  // the Station of each point
};

// The sections of `points` ground points in all, one after the other along a river.
template <typename Visit>
void Generate(std::int64_t points, Visit visit) {
  Random random;
  // One Section serves all visits, its vectors keeping their storage between them. A visitor must
  // be done with the section's data when it returns, for the next round overwrites it.
  Section section;
  double centre = 0;
  // With zero or fewer points the loop makes no section. Otherwise count is at least 1 in each
  // round, so made always reaches points.
  for (std::int64_t made = 0, index = 0; made < points; ++index) {
    // The draw gives 20 to 200, cut to what is left, so the last section may be shorter: for 201
    // points, a first section of 200 leaves one of a single point.
    const std::int64_t count = std::min<std::int64_t>(20 + random.Next() % 181, points - made);
    // Built from integers, so the text is exact: index 0 gives 100000.0, index 1 gives 99990.1 and
    // index 10 gives 99900.0.
    section.station = std::to_string(100000 - index * 10) + "." + std::to_string(index % 10);
    section.vertices.clear();
    section.distances.clear();
    centre += 10 + random.Unit();
    // (0.6, 0.8) has length 1, so centre is the distance in plan along the river, growing by 10 to
    // 11 a section.
    const double x0 = 500000 + centre * 0.6, y0 = 5200000 + centre * 0.8;
    for (std::int64_t i = 0; i < count; ++i) {
      const double along = static_cast<double>(i) * 1.25;
      // (0.8, -0.6) is a unit vector at right angles to the river's direction, so along is also
      // the true plan distance from the section's first point: i = 4 gives along = 5, an offset of
      // 4 in X and -3 in Y.
      section.vertices.insert(section.vertices.end(),
                              {x0 + along * 0.8, y0 - along * 0.6, 95 + 10 * random.Unit()});
      section.distances.push_back(along);
    }
    visit(section);
    made += count;
  }
}

constexpr GeometryShape kPointZ{GeometryType::Point, true, false};
constexpr GeometryShape kLineZ{GeometryType::LineString, true, false};

int RunWriter(std::int64_t points, const char* output) {
  GeoPackage geoPackage;
  CreateOptions options;
  // The same code, 32633, goes into the blobs that RunFloor encodes; the two must change together
  // for the geometry to stay equal.
  options.system = SystemOfCode("EPSG", 32633).system;
  Status status = Create(geoPackage, output, options);
  // The values passed to AddFeature carry no names, so the arrays below must keep the order of the
  // columns declared here.
  const int lines = DeclareLayer(geoPackage, {"surface_lines",
                                              kLineZ,
                                              {{"river", ColumnType::Text},
                                               {"reach", ColumnType::Text},
                                               {"station", ColumnType::Text},
                                               {"interpolated", ColumnType::Integer},
                                               {"points", ColumnType::Integer}}});
  const int pointLayer = DeclareLayer(geoPackage, {"surface_points",
                                                   kPointZ,
                                                   {{"river", ColumnType::Text},
                                                    {"reach", ColumnType::Text},
                                                    {"station", ColumnType::Text},
                                                    {"interpolated", ColumnType::Integer},
                                                    {"point", ColumnType::Integer},
                                                    {"distance", ColumnType::Real},
                                                    {"z", ColumnType::Real}}});
  Generate(points, [&](const Section& section) {
    const std::int64_t count = static_cast<std::int64_t>(section.distances.size());
    const Value lineValues[] = {TextValue("Big River"), TextValue("Upper Reach"),
                                TextValue(section.station), IntegerValue(0), IntegerValue(count)};
    // A line needs two points. A last section of one point gives a point row but no line row, and
    // RunFloor leaves it out in the same way.
    if (count >= 2) AddFeature(geoPackage, lines, {false, section.vertices, {}, {}}, lineValues);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::span<const double> xyz(section.vertices.data() + 3 * i, 3);
      const Value values[] = {
          TextValue("Big River"),     TextValue("Upper Reach"),
          TextValue(section.station), IntegerValue(0),
          IntegerValue(i + 1),        RealValue(section.distances[static_cast<std::size_t>(i)]),
          RealValue(xyz[2])};
      AddFeature(geoPackage, pointLayer, {false, xyz, {}, {}}, values);
    }
  });
  status = Finish(geoPackage);
  if (Failed(status)) {
    std::fprintf(stderr, "gpkg_write_bench: %s\n", status.message.c_str());
    return 1;
  }
  return 0;
}

// A finished INSERT reports SQLITE_DONE from sqlite3_step, while open and exec report SQLITE_OK,
// so both count as success. The message belongs to the connection's latest call, so check each
// result before making another.
bool Check(sqlite3* db, int code) {
  if (code == SQLITE_OK || code == SQLITE_DONE) return true;
  std::fprintf(stderr, "gpkg_write_bench: %s\n", sqlite3_errmsg(db));
  return false;
}

int RunFloor(std::int64_t points, const char* output) {
  // CREATE TABLE would fail on tables left by an earlier run.
  std::remove(output);
  sqlite3* db = nullptr;
  if (!Check(db, sqlite3_open(output, &db))) return 1;
  if (!Check(db, sqlite3_exec(db,
                              "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                              "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -32768; BEGIN; "
                              "CREATE TABLE surface_lines (fid INTEGER PRIMARY KEY AUTOINCREMENT "
                              "NOT NULL, geom LINESTRING, river TEXT, reach TEXT, station TEXT, "
                              "interpolated INTEGER, points INTEGER);"
                              "CREATE TABLE surface_points (fid INTEGER PRIMARY KEY AUTOINCREMENT "
                              "NOT NULL, geom POINT, river TEXT, reach TEXT, station TEXT, "
                              "interpolated INTEGER, point INTEGER, distance REAL, z REAL);",
                              nullptr, nullptr, nullptr)))
    return 1;
  sqlite3_stmt* lineInsert = nullptr;
  sqlite3_stmt* pointInsert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO surface_lines VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &lineInsert,
                     nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO surface_points VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1,
                     &pointInsert, nullptr);
  std::int64_t lineId = 0, pointId = 0;
  // Shared by both statements and bound without a copy, so it must stay unchanged from the bind to
  // the end of the step; each row is stepped before the next geometry is encoded.
  std::string blob;
  // After the first failure the short circuit skips every later step and the COMMIT, so only one
  // error is printed, though the sections are still generated and encoded.
  bool ok = true;
  // SQLITE_STATIC makes SQLite keep the pointer, so the text must outlive the step: the literals
  // and section.station do.
  auto text = [](sqlite3_stmt* s, int i, std::string_view t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
  };
  Generate(points, [&](const Section& section) {
    const std::int64_t count = static_cast<std::int64_t>(section.distances.size());
    double extent[4] = {0, 0, 0, 0};
    if (count >= 2) {
      EncodeGeometry({false, section.vertices, {}, {}}, kLineZ, 32633, blob, extent);
      // Counted here rather than by SQLite, from 1; a section without a line uses up no number.
      sqlite3_bind_int64(lineInsert, 1, ++lineId);
      sqlite3_bind_blob(lineInsert, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
      text(lineInsert, 3, "Big River");
      text(lineInsert, 4, "Upper Reach");
      text(lineInsert, 5, section.station);
      sqlite3_bind_int64(lineInsert, 6, 0);
      sqlite3_bind_int64(lineInsert, 7, count);
      ok = ok && Check(db, sqlite3_step(lineInsert));
      // A stepped statement refuses new bindings until it is reset. The old bindings survive the
      // reset, and the next row replaces them all.
      sqlite3_reset(lineInsert);
    }
    for (std::int64_t i = 0; i < count; ++i) {
      const std::span<const double> xyz(section.vertices.data() + 3 * i, 3);
      EncodeGeometry({false, xyz, {}, {}}, kPointZ, 32633, blob, extent);
      sqlite3_bind_int64(pointInsert, 1, ++pointId);
      sqlite3_bind_blob(pointInsert, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
      text(pointInsert, 3, "Big River");
      text(pointInsert, 4, "Upper Reach");
      text(pointInsert, 5, section.station);
      sqlite3_bind_int64(pointInsert, 6, 0);
      sqlite3_bind_int64(pointInsert, 7, i + 1);
      sqlite3_bind_double(pointInsert, 8, section.distances[static_cast<std::size_t>(i)]);
      sqlite3_bind_double(pointInsert, 9, xyz[2]);
      ok = ok && Check(db, sqlite3_step(pointInsert));
      sqlite3_reset(pointInsert);
    }
  });
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  sqlite3_finalize(lineInsert);
  sqlite3_finalize(pointInsert);
  ok = ok && Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
  sqlite3_close(db);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: gpkg_write_bench writer|floor POINTS OUTPUT\n", stderr);
    return 2;
  }
  const std::string_view mode = argv[1];
  const std::int64_t points = std::atoll(argv[2]);
  // The time takes in generating the rows, a cost both modes share, and finishing the file.
  const auto start = std::chrono::steady_clock::now();
  const int status = mode == "writer" ? RunWriter(points, argv[3]) : RunFloor(points, argv[3]);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Printed after a failed run too, so the caller must look at the exit status: 0 for success, 1
  // for a failed run, 2 for wrong usage.
  std::printf("%.3f\n", elapsed.count());
  return status;
}
