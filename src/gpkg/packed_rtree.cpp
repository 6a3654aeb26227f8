#include "gpkg/packed_rtree.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "gpkg/geometry.h"
#include "gpkg/layer_state.h"
#include "gpkg/sql_identifier.h"

namespace veltra::gpkg {

namespace {

// A cell of a node: the rowid (a feature id in a leaf, a child node's number above it) and the
// bounds min X, max X, min Y, max Y.
struct Cell {
  std::int64_t id;
  float bounds[4];
};

constexpr std::size_t kCellSize = 8 + 4 * 4;
constexpr std::size_t kNodeHeader = 4;  // the tree's depth (read at the root only), the cell count

void PutBigEndian16(unsigned char* at, unsigned value) {
  at[0] = static_cast<unsigned char>(value >> 8);
  at[1] = static_cast<unsigned char>(value);
}

void PutBigEndian(unsigned char* at, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    at[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

// The node's blob as the R-tree module stores it: every number big-endian, the depth of the tree
// (the root's only: other nodes have 0 there), the cell count, the cells one after the other, the
// rest of its fixed size zero.
void EncodeNode(std::vector<unsigned char>& node, unsigned depth, const Cell* cells,
                std::size_t count) {
  std::fill(node.begin(), node.end(), 0);
  PutBigEndian16(node.data(), depth);
  PutBigEndian16(node.data() + 2, static_cast<unsigned>(count));
  unsigned char* at = node.data() + kNodeHeader;
  for (std::size_t i = 0; i < count; ++i, at += kCellSize) {
    PutBigEndian(at, static_cast<std::uint64_t>(cells[i].id), 8);
    for (int b = 0; b < 4; ++b)
      PutBigEndian(at + 8 + 4 * b, std::bit_cast<std::uint32_t>(cells[i].bounds[b]), 4);
  }
}

Cell Enclosing(std::int64_t id, const Cell* cells, std::size_t count) {
  Cell parent{id, {cells[0].bounds[0], cells[0].bounds[1], cells[0].bounds[2], cells[0].bounds[3]}};
  for (std::size_t i = 1; i < count; ++i) {
    parent.bounds[0] = std::min(parent.bounds[0], cells[i].bounds[0]);
    parent.bounds[1] = std::max(parent.bounds[1], cells[i].bounds[1]);
    parent.bounds[2] = std::min(parent.bounds[2], cells[i].bounds[2]);
    parent.bounds[3] = std::max(parent.bounds[3], cells[i].bounds[3]);
  }
  return parent;
}

// The prepared statements that write the shadow tables.
struct Shadow {
  sqlite3* db = nullptr;
  sqlite3_stmt* node = nullptr;
  sqlite3_stmt* rowid = nullptr;
  sqlite3_stmt* parent = nullptr;
  // The same inserts of a full node's cells at once, one statement of many rows: a statement's
  // own cost, paid per row, was about half of the writing of these tables.
  sqlite3_stmt* rowids = nullptr;
  sqlite3_stmt* parents = nullptr;
  std::size_t perNode = 0;
  std::vector<unsigned char> blob;
  int code = SQLITE_OK;

  ~Shadow() {
    sqlite3_finalize(node);
    sqlite3_finalize(rowid);
    sqlite3_finalize(parent);
    sqlite3_finalize(rowids);
    sqlite3_finalize(parents);
  }
  bool Step(sqlite3_stmt* statement) {
    if (code != SQLITE_OK) return false;
    const int stepped = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (stepped != SQLITE_DONE) code = stepped;
    return code == SQLITE_OK;
  }
  // Writes node `number` at `height` above the leaves (an INSERT OR REPLACE: the module made the
  // root already).
  bool Node(std::int64_t number, unsigned height, const Cell* cells, std::size_t count) {
    EncodeNode(blob, number == 1 ? height : 0, cells, count);
    sqlite3_bind_int64(node, 1, number);
    sqlite3_bind_blob(node, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    if (!Step(node)) return false;
    // Where each cell's rowid is found: a feature's leaf, or a child node's parent.
    if (count == perNode) {
      sqlite3_stmt* all = height == 0 ? rowids : parents;
      for (std::size_t i = 0; i < count; ++i) {
        sqlite3_bind_int64(all, static_cast<int>(2 * i + 1), cells[i].id);
        sqlite3_bind_int64(all, static_cast<int>(2 * i + 2), number);
      }
      return Step(all);
    }
    sqlite3_stmt* where = height == 0 ? rowid : parent;
    for (std::size_t i = 0; i < count; ++i) {
      sqlite3_bind_int64(where, 1, cells[i].id);
      sqlite3_bind_int64(where, 2, number);
      if (!Step(where)) return false;
    }
    return true;
  }
};

int Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** statement) {
  return sqlite3_prepare_v2(db, sql.c_str(), -1, statement, nullptr);
}

// The envelope of a geometry blob that the index holds: false for a null, a value that is no
// blob, and an empty geometry, which have no entry. A blob whose envelope cannot be read has the
// bounds 0, as the extent functions' nulls read as numbers.
bool IndexedEnvelope(sqlite3_value* geometry, double (&extent)[4]) {
  if (sqlite3_value_type(geometry) != SQLITE_BLOB) return false;
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(geometry));
  const std::span<const unsigned char> blob(bytes,
                                            static_cast<std::size_t>(sqlite3_value_bytes(geometry)));
  if (BlobIsEmpty(blob)) return false;
  if (!BlobExtent(blob, extent)) extent[0] = extent[1] = extent[2] = extent[3] = 0.0;
  return true;
}

// The sort key of a geometry: the Hilbert index of its envelope's centre on a 65536 × 65536
// grid over the layer's extent. Arguments: the geometry blob, then minx, maxx, miny, maxy of the
// layer. The envelope is read from the blob here, once, rather than by four SQL functions.
void HilbertFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  double e[4];
  if (!IndexedEnvelope(arguments[0], e)) {
    sqlite3_result_int64(context, 0);
    return;
  }
  double layer[4];
  for (int i = 0; i < 4; ++i) layer[i] = sqlite3_value_double(arguments[i + 1]);
  auto grid = [](double centre, double low, double high) -> std::uint32_t {
    if (!(high > low)) return 0;
    // An extent wider than the largest double makes both differences infinite, and their
    // quotient NaN: such a layer's keys are 0, and its envelopes go in fid order.
    const double unit = (centre - low) / (high - low);
    if (!(unit > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(unit, 1.0) * 65535.0);
  };
  const std::uint32_t x = grid(e[0] / 2 + e[1] / 2, layer[0], layer[1]);
  const std::uint32_t y = grid(e[2] / 2 + e[3] / 2, layer[2], layer[3]);
  sqlite3_result_int64(context, HilbertIndex(x, y));
}

// The key of a geometry for a layer of large geometries, one blob, so that the geometry itself
// stays out of the sorter: the Hilbert index as veltra_hilbert gives it and the feature id, both
// big-endian, so that the blobs sort as (index, fid) do, then the envelope (min X, max X, min Y,
// max Y). Arguments: fid, the geometry blob, then minx, maxx, miny, maxy of the layer. NULL for a
// geometry that has no entry.
constexpr std::size_t kKeySize = 4 + 8 + 4 * sizeof(double);

// The envelope of the geometry of feature `fid` of `table` read from the first bytes of its blob
// alone, through SQLite's incremental blob interface: the R-tree of a geometry of millions of
// vertices does not load it whole. False as IndexedEnvelope is false.
bool HeadEnvelope(sqlite3* db, const char* table, std::int64_t fid, double (&extent)[4]) {
  sqlite3_blob* blob = nullptr;
  unsigned char head[8 + 6 * sizeof(double) + 5 + 2 * sizeof(double)];
  int size = 0;
  if (sqlite3_blob_open(db, "main", table, "geom", fid, 0, &blob) == SQLITE_OK) {
    size = std::min(sqlite3_blob_bytes(blob), static_cast<int>(sizeof head));
    if (sqlite3_blob_read(blob, head, size, 0) != SQLITE_OK) size = 0;
  }
  sqlite3_blob_close(blob);
  const std::span<const unsigned char> bytes(head, static_cast<std::size_t>(size));
  if (BlobIsEmpty(bytes)) return false;
  if (!BlobExtent(bytes, extent)) extent[0] = extent[1] = extent[2] = extent[3] = 0.0;
  return true;
}

void KeyFunction(sqlite3_context* context, int count, sqlite3_value** arguments) {
  double e[4];
  // A geometry given as NULL with its table (the 7th argument) is one of kStreamedRowBytes or
  // more, whose envelope is read from its blob's head.
  const bool head = count > 6 && sqlite3_value_type(arguments[1]) == SQLITE_NULL;
  const bool indexed =
      head ? HeadEnvelope(sqlite3_context_db_handle(context),
                          reinterpret_cast<const char*>(sqlite3_value_text(arguments[6])),
                          sqlite3_value_int64(arguments[0]), e)
           : IndexedEnvelope(arguments[1], e);
  if (!indexed) {
    sqlite3_result_null(context);
    return;
  }
  double layer[4];
  for (int i = 0; i < 4; ++i) layer[i] = sqlite3_value_double(arguments[i + 2]);
  auto grid = [](double centre, double low, double high) -> std::uint32_t {
    if (!(high > low)) return 0;
    const double unit = (centre - low) / (high - low);
    return static_cast<std::uint32_t>(std::clamp(unit, 0.0, 1.0) * 65535.0);
  };
  const std::uint32_t x = grid(e[0] / 2 + e[1] / 2, layer[0], layer[1]);
  const std::uint32_t y = grid(e[2] / 2 + e[3] / 2, layer[2], layer[3]);
  unsigned char key[kKeySize];
  PutBigEndian(key, HilbertIndex(x, y), 4);
  PutBigEndian(key + 4, static_cast<std::uint64_t>(sqlite3_value_int64(arguments[0])), 8);
  std::memcpy(key + 12, e, sizeof e);
  sqlite3_result_blob(context, key, sizeof key, SQLITE_TRANSIENT);
}

}  // namespace

float RtreeLowerBound(double value) {
  // The module's rtreeValueDown: the nearest float, moved down by one part in 2^23 where it
  // lies above the value.
  constexpr double kTowards = 1.0 - 1.0 / 8388608.0;
  constexpr double kAway = 1.0 + 1.0 / 8388608.0;
  float f = static_cast<float>(value);
  if (f > value) f = static_cast<float>(value * (value < 0 ? kAway : kTowards));
  return f;
}

float RtreeUpperBound(double value) {
  constexpr double kTowards = 1.0 - 1.0 / 8388608.0;
  constexpr double kAway = 1.0 + 1.0 / 8388608.0;
  float f = static_cast<float>(value);
  if (f < value) f = static_cast<float>(value * (value < 0 ? kTowards : kAway));
  return f;
}

std::uint32_t HilbertIndex(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint32_t kSide = 1u << 16;
  std::uint32_t index = 0;
  for (std::uint32_t half = kSide / 2; half > 0; half /= 2) {
    const std::uint32_t rx = (x & half) != 0 ? 1 : 0;
    const std::uint32_t ry = (y & half) != 0 ? 1 : 0;
    index += half * half * ((3 * rx) ^ ry);
    if (ry == 0) {  // the quadrant turned, so that the curve runs on through it
      if (rx == 1) {
        x = kSide - 1 - x;
        y = kSide - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return index;
}

int PackRtree(sqlite3* db, const std::string& table, const std::string& rtree,
              const double (&extent)[4], bool largeGeometries) {
  // The module made the root, node 1, of the size every node has.
  sqlite3_stmt* size = nullptr;
  int code = Prepare(
      db, "SELECT length(data) FROM " + Quoted(rtree + "_node") + " WHERE nodeno = 1", &size);
  std::size_t nodeSize = 0;
  if (code == SQLITE_OK && sqlite3_step(size) == SQLITE_ROW)
    nodeSize = static_cast<std::size_t>(sqlite3_column_int(size, 0));
  sqlite3_finalize(size);
  if (code != SQLITE_OK) return code;
  if (nodeSize < kNodeHeader + 2 * kCellSize) return SQLITE_CORRUPT;
  const std::size_t perNode = (nodeSize - kNodeHeader) / kCellSize;

  code = sqlite3_create_function(db, "veltra_hilbert", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, HilbertFunction, nullptr, nullptr);
  if (code == SQLITE_OK)
    code = sqlite3_create_function(db, "veltra_rtree_key", 7, SQLITE_UTF8,
                                   nullptr, KeyFunction, nullptr, nullptr);
  if (code != SQLITE_OK) return code;
  Shadow shadow;
  shadow.db = db;
  shadow.blob.assign(nodeSize, 0);
  if ((code = Prepare(db, "INSERT OR REPLACE INTO " + Quoted(rtree + "_node") + " VALUES (?, ?)",
                      &shadow.node)) != SQLITE_OK ||
      (code = Prepare(db, "INSERT INTO " + Quoted(rtree + "_rowid") + " VALUES (?, ?)",
                      &shadow.rowid)) != SQLITE_OK ||
      (code = Prepare(db, "INSERT INTO " + Quoted(rtree + "_parent") + " VALUES (?, ?)",
                      &shadow.parent)) != SQLITE_OK)
    return code;
  std::string rows;
  for (std::size_t i = 0; i < perNode; ++i) rows += i == 0 ? " VALUES (?, ?)" : ", (?, ?)";
  shadow.perNode = perNode;
  if ((code = Prepare(db, "INSERT INTO " + Quoted(rtree + "_rowid") + rows, &shadow.rowids)) !=
          SQLITE_OK ||
      (code = Prepare(db, "INSERT INTO " + Quoted(rtree + "_parent") + rows, &shadow.parents)) !=
          SQLITE_OK)
    return code;

  // The geometries along the curve, the envelope of each read from its blob; SQLite's sorter
  // spills to a temporary file beyond its memory. Nulls and empty geometries sort too, but are
  // left out below.
  sqlite3_stmt* envelopes = nullptr;
  code = Prepare(db,
                 largeGeometries
                     // length() reads a blob's size, not its bytes: a geometry of
                     // kStreamedRowBytes or more is read by its head alone (HeadEnvelope).
                     ? "SELECT veltra_rtree_key(\"fid\", CASE WHEN length(\"geom\") < ?5 THEN "
                       "\"geom\" END, ?1, ?2, ?3, ?4, ?6) AS k FROM " +
                           Quoted(table) + " WHERE length(\"geom\") NOT NULL ORDER BY k"
                     : "SELECT \"fid\", \"geom\" FROM " + Quoted(table) +
                           " WHERE \"geom\" NOT NULL"
                           " ORDER BY veltra_hilbert(\"geom\", ?1, ?2, ?3, ?4), \"fid\"",
                 &envelopes);
  if (code != SQLITE_OK) return code;
  for (int i = 0; i < 4; ++i) sqlite3_bind_double(envelopes, i + 1, extent[i]);
  if (largeGeometries) {
    sqlite3_bind_int64(envelopes, 5, static_cast<sqlite3_int64>(kStreamedRowBytes));
    sqlite3_bind_text(envelopes, 6, table.c_str(), -1, SQLITE_TRANSIENT);
  }

  // The leaves, each full but the last, numbered from 2 on: the root is written last. A tree of
  // one node has its cells in the root, a leaf.
  std::vector<Cell> leaf;
  leaf.reserve(perNode);
  std::vector<Cell> level;  // the cells of the level above the nodes written so far
  std::int64_t nextNode = 2;
  while ((code = sqlite3_step(envelopes)) == SQLITE_ROW) {
    double e[4];
    std::int64_t fid = 0;
    if (largeGeometries) {
      if (sqlite3_column_bytes(envelopes, 0) != static_cast<int>(kKeySize)) continue;
      const auto* key = static_cast<const unsigned char*>(sqlite3_column_blob(envelopes, 0));
      std::uint64_t id = 0;
      for (int i = 0; i < 8; ++i) id = id << 8 | key[4 + i];
      fid = static_cast<std::int64_t>(id);
      std::memcpy(e, key + 12, sizeof e);
    } else {
      if (!IndexedEnvelope(sqlite3_column_value(envelopes, 1), e)) continue;
      fid = sqlite3_column_int64(envelopes, 0);
    }
    Cell cell{fid, {RtreeLowerBound(e[0]), RtreeUpperBound(e[1]), RtreeLowerBound(e[2]),
                    RtreeUpperBound(e[3])}};
    if (leaf.size() == perNode) {
      level.push_back(Enclosing(nextNode, leaf.data(), leaf.size()));
      if (!shadow.Node(nextNode++, 0, leaf.data(), leaf.size())) break;
      leaf.clear();
    }
    leaf.push_back(cell);
  }
  sqlite3_finalize(envelopes);
  if (code != SQLITE_DONE) return code;
  if (shadow.code != SQLITE_OK) return shadow.code;
  if (level.empty()) return shadow.Node(1, 0, leaf.data(), leaf.size()) ? SQLITE_OK : shadow.code;
  level.push_back(Enclosing(nextNode, leaf.data(), leaf.size()));
  if (!shadow.Node(nextNode++, 0, leaf.data(), leaf.size())) return shadow.code;

  // Each level above packs the one below in the same order, until one node holds them all.
  unsigned height = 1;
  while (level.size() > perNode) {
    std::vector<Cell> above;
    for (std::size_t first = 0; first < level.size(); first += perNode) {
      const std::size_t count = std::min(perNode, level.size() - first);
      above.push_back(Enclosing(nextNode, level.data() + first, count));
      if (!shadow.Node(nextNode++, height, level.data() + first, count)) return shadow.code;
    }
    level = std::move(above);
    ++height;
  }
  return shadow.Node(1, height, level.data(), level.size()) ? SQLITE_OK : shadow.code;
}

}  // namespace veltra::gpkg
