// A layer of the GeoPackage being written, as the writer keeps it: its definition, its rows not
// inserted yet and its prepared statements. Private to the writer (src/gpkg/): its callers know
// a layer by its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gpkg/geopackage.h"

namespace veltra::gpkg {

// A value of a row not inserted yet: its text or blob bytes kept in the layer's own buffer.
struct PendingValue {
  enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::size_t offset = 0, size = 0;  // of the bytes in LayerState::pendingBytes
};

// Rows are inserted up to kBatchRows at a time, by one statement of that many rows: the
// statement's own cost per row (its step, its end, the update of the table's AUTOINCREMENT
// sequence) was about as much again as the writing of the row. A layer of many columns takes
// fewer, as many as the connection's limit on a statement's parameters allows.
inline constexpr std::size_t kBatchRows = 64;

// A row whose geometry blob is this large or larger is inserted at once, alone, its blob bound
// where it was encoded rather than copied into the layer's buffer: a block of a million vertices
// is then held once by the writer, not twice, and no layer's buffer grows beyond some 64 such
// rows. The writer's blob is given back after such a row, so its room follows the block.
inline constexpr std::size_t kLargeRowBytes = 16 * 1024;

// A geometry of this many bytes of coordinates or more is not encoded whole: its row goes in
// with a zeroblob of its size, and the geometry is written into it in pieces of kBlobPieceBytes
// (AddStreamedRow in geopackage.cpp), so that the writer and SQLite add a few pages to the
// caller's coordinates, not two copies of them. Below it a row is made whole, as SQLite makes a
// row, which costs less for the many small geometries.
inline constexpr std::size_t kStreamedRowBytes = 1024 * 1024;
inline constexpr std::size_t kBlobPieceBytes = 64 * 1024;

struct LayerState {
  LayerDefinition definition;
  sqlite3_stmt* insert = nullptr;     // prepared at the layer's first feature
  sqlite3_stmt* batch = nullptr;      // the insert of batchRows rows, prepared with it (if above 1)
  std::size_t batchRows = 1;          // rows a statement, set when the table is made
  std::vector<PendingValue> pending;  // the rows not inserted yet, a value per column and fid
  std::string pendingBytes;
  std::size_t pendingRows = 0;
  std::int64_t features = 0;
  std::size_t largestBlob = 0;  // of the geometries written, in bytes
  double extent[4] = {0, 0, 0, 0};  // min X, max X, min Y, max Y of every vertex written
  // Where the values AddFeature is given go among definition.columns, one index per column of
  // the last declaration: set (`mapped`) where the table's columns are not the caller's (a
  // part column first, or a layer declared again with other columns).
  bool mapped = false;
  std::vector<std::size_t> view;
  // The rows up to this fid still in a wider shape than the layer's, written before a part that
  // narrowed it (gpkg/shape_narrowing.h); 0: none.
  std::int64_t narrowLater = 0;
};

// What a part takes back of a layer that was there before it: its rows after these, the columns
// added after these, a table made in the part, a narrowing of its shape.
struct PartMark {
  std::int64_t features = 0;
  std::size_t largestBlob = 0;
  double extent[4] = {0, 0, 0, 0};
  GeometryShape shape;
  std::size_t columns = 0;
  bool hadTable = false;
  bool mapped = false;
  std::vector<std::size_t> view;
  std::int64_t narrowLater = 0;
};

namespace geopackage_detail {

// Inserts the layer's rows not inserted yet, in their order; false (the failure recorded) when
// SQLite fails.
bool FlushRows(GeoPackage& geoPackage, LayerState& layer);

// Prepares the layer's insert statements for its table's columns now (its table made), and
// finalizes them.
bool PrepareInserts(GeoPackage& geoPackage, LayerState& layer);
void FinalizeInserts(LayerState& layer);

// Runs `sql`; false (the failure recorded) when SQLite fails.
bool Execute(GeoPackage& geoPackage, const std::string& sql);

// Records SQLite's failure `code` as the GeoPackage's first failure, with the connection's
// message and the system's condition where SQLite tells it (a full disk).
Status& RecordSqlite(GeoPackage& geoPackage, int code);

}  // namespace geopackage_detail

}  // namespace veltra::gpkg
