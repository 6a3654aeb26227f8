// The GeoPackage writer: a GeoPackage (version 1.2) written with SQLite into a file the caller
// names, one feature layer or attributes table after another, every feature in the order given
// with feature ids 1, 2, 3 ... per table. It knows nothing of exports: the caller declares the
// layers and adds the features.
//
// The file is the caller's to put in place: the writer neither renames nor removes it, and writes
// it for speed, not durability (no journal, no sync, one exclusive lock, one transaction): a
// failure leaves a file that is of no use, which the caller removes. Each operation after a
// failure does nothing and returns that first failure; nothing is thrown.
//
// Finish builds what depends on every row, in bulk: the R-tree spatial index of each feature
// layer, the exact extents in gpkg_contents. A layer or table without a feature is not written at
// all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpkg/coordinate_system.h"
#include "gpkg/geometry.h"
#include "gpkg/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace veltra::gpkg {

enum class ColumnType : std::uint8_t { Text, Integer, Real };

// Every column may hold NULL.
struct Column {
  std::string name;
  ColumnType type = ColumnType::Text;
};

// A feature layer (a geometry type other than None) or an attributes table (None).
struct LayerDefinition {
  std::string name;
  GeometryShape shape;
  std::vector<Column> columns;
  // Where the layer stands in gpkg_contents, whatever the order of the declarations: the layers
  // of rank 0 first, in the order they were declared, then those of rank 1, and so on. A layer
  // whose rows are written as they come but which a reader should list after the others gets a
  // higher rank.
  int contentsRank = 0;
};

// A column's value for one feature. Text is UTF-8 and is only read during AddFeature.
struct Value {
  enum class Kind : std::uint8_t { Null, Integer, Real, Text };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

inline Value NullValue() { return {}; }
inline Value IntegerValue(std::int64_t value) { return {Value::Kind::Integer, value, 0, {}}; }
inline Value RealValue(double value) { return {Value::Kind::Real, 0, value, {}}; }
inline Value TextValue(std::string_view value) { return {Value::Kind::Text, 0, 0, value}; }

struct CreateOptions {
  CoordinateSystem system;  // of every feature layer
  // gpkg_contents' last_change of every table, as the standard writes it
  // ("2027-01-02T03:04:05.000Z"); empty: the time of Finish.
  std::string lastChange;
  // SQLite's page cache, in KiB, while Finish builds the R-trees: it holds the pages of the
  // R-tree being built and the runs of their sort. The rows are written with a cache of at most
  // kRowCacheKib: each page of a layer's table is written once, and a larger cache only holds
  // pages that are written already.
  int cacheKib = 16 * 1024;
  // The file is there already, empty, made by the caller (a set of outputs holding it open as
  // its temporary): SQLite writes it as it is, without its being created anew, which on Windows
  // the caller's open handle would refuse.
  bool fileMadeByCaller = false;
};

// A value of a row not inserted yet: its text or blob bytes kept in the layer's own buffer.
struct PendingValue {
  enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::size_t offset = 0, size = 0;  // of the bytes in LayerState::pendingBytes
};

// Rows are inserted kBatchRows at a time, by one statement of that many rows: the statement's
// own cost per row (its step, its end, the update of the table's AUTOINCREMENT sequence) was
// about as much again as the writing of the row.
inline constexpr std::size_t kBatchRows = 64;

// A row whose geometry blob is this large or larger is inserted at once, alone, its blob bound
// where it was encoded rather than copied into the layer's buffer: a block of a million vertices
// is then held once by the writer, not twice, and no layer's buffer grows beyond some 64 such
// rows. The writer's blob is given back after such a row, so its room follows the block.
inline constexpr std::size_t kLargeRowBytes = 16 * 1024;

struct LayerState {
  LayerDefinition definition;
  sqlite3_stmt* insert = nullptr;  // prepared at the layer's first feature
  sqlite3_stmt* batch = nullptr;   // the insert of kBatchRows rows, prepared with it
  std::vector<PendingValue> pending;  // the rows not inserted yet, a value per column and fid
  std::string pendingBytes;
  std::size_t pendingRows = 0;
  std::int64_t features = 0;
  std::size_t largestBlob = 0;  // of the geometries written, in bytes
  double extent[4] = {0, 0, 0, 0};  // min X, max X, min Y, max Y of every vertex written
};

inline constexpr int kRowCacheKib = 4 * 1024;

struct GeoPackage {
  sqlite3* db = nullptr;
  Status status;
  std::int32_t srsId = -1;
  int cacheKib = 0;  // of the R-trees' building (CreateOptions::cacheKib)
  std::string lastChange;
  std::vector<LayerState> layers;
  std::string blob;  // the geometry being written, reused from feature to feature

  GeoPackage() = default;
  GeoPackage(const GeoPackage&) = delete;
  GeoPackage& operator=(const GeoPackage&) = delete;
  ~GeoPackage();  // closes what is still open, as Abandon does
};

// Creates the GeoPackage at `path`, replacing any file of that name, with its base
// tables and the row of `options.system` in gpkg_spatial_ref_sys, and starts the transaction.
// A path that cannot be created fails with the platform layer's condition (a folder there, a
// missing folder, rights), before SQLite sees it. The path is UTF-8, as SQLite takes it: on
// Windows the program has called platform::UseUtf8Text, so the platform layer reads it so too.
Status Create(GeoPackage& geoPackage, std::string_view path, const CreateOptions& options);

// Declares a layer; its table is made at its first feature. Returns the layer's number for
// AddFeature.
int DeclareLayer(GeoPackage& geoPackage, LayerDefinition definition);

// Adds one feature to layer `layer`: its geometry (ignored for an attributes table) and one value
// per column, in the columns' order. A geometry that does not fit the layer's shape, or a wrong
// number of values, fails with kMisuse.
Status AddFeature(GeoPackage& geoPackage, int layer, const Geometry& geometry,
                  std::span<const Value> values);

// The same, for a geometry whose coordinates are in `coordinates` (the caller's scratch): once
// a large geometry (kLargeRowBytes) is encoded, the vector is emptied and its room given back
// before the row goes in, so that the vertices are not held three times at once (the caller's,
// the blob and SQLite's row).
Status AddFeatureGivingBack(GeoPackage& geoPackage, int layer, const Geometry& geometry,
                            std::vector<double>& coordinates, std::span<const Value> values);

// Builds the spatial indexes and the extents, commits and closes the file. After it (or after a
// failure) the GeoPackage is closed.
Status Finish(GeoPackage& geoPackage);

// Closes the file without finishing it, for the caller to remove.
void Abandon(GeoPackage& geoPackage);

namespace geopackage_detail {

// Inserts the layer's rows not inserted yet, in their order; false (the failure recorded) when
// SQLite fails.
bool FlushRows(GeoPackage& geoPackage, LayerState& layer);

// Records SQLite's failure `code` as the GeoPackage's first failure, with the connection's
// message and the system's condition where SQLite tells it (a full disk).
Status& RecordSqlite(GeoPackage& geoPackage, int code);

}  // namespace geopackage_detail

}  // namespace veltra::gpkg
