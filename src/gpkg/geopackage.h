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
// Every text it stores is valid UTF-8 (the names of layers and columns, the values, the
// coordinate system's name and definition, the time): the caller converts what it reads
// (textio/utf8_text.h), and the writer checks it: a text that is not fails with kMisuse, and
// nothing of it is written.
//
// Finish builds what depends on every row, in bulk: the R-tree spatial index of each feature
// layer, the exact extents in gpkg_contents. A layer or table without a feature is not written at
// all.
#pragma once

#include <cstddef>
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

// A column's value for one feature. Text is only read during AddFeature.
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
  // Above 0: the connection's limits on a statement's parameters and on a table's columns
  // lowered to these, as a build of SQLite with smaller limits has them (the MinGW build takes
  // 32,766 parameters); 0 leaves the build's own.
  int variableLimit = 0;
  int columnLimit = 0;
  // The rows are written in parts (geopackage_parts.h) that the caller may take back: the
  // rollback journal is kept in memory in place of none (no file beside the GeoPackage either
  // way), and a part's savepoint keeps only the pages there before it that it changes, not the
  // ones it adds.
  bool parts = false;
  // Not empty: a TEXT column of this name in every table, first after its fid and geometry,
  // holding the text of the part each row was added in (BeginPart), for a GeoPackage of many
  // sources ("source"). The caller's declarations leave it out.
  std::string partColumn;
};

// The page cache of the rows' writing, in KiB (CreateOptions::cacheKib).
inline constexpr int kRowCacheKib = 2 * 1024;

// A layer's definition, its rows not inserted yet and its statements: private to the writer
// (gpkg/layer_state.h).
struct LayerState;
// What a part may have to take back of a layer (gpkg/layer_state.h).
struct PartMark;

// The file being written. Its members are the writer's own: the caller holds it and hands it to
// the functions below, and reaches a layer through them by its number.
struct GeoPackage {
  sqlite3* db = nullptr;
  Status status;
  std::int32_t srsId = -1;
  int cacheKib = 0;  // of the R-trees' building (CreateOptions::cacheKib)
  std::string lastChange;
  std::vector<LayerState> layers;
  std::string blob;  // the geometry being written, reused from feature to feature
  // Parts (CreateOptions::parts, geopackage_parts.h): the part column, the text of the part
  // being written, and what of each layer the part may have to take back.
  bool parts = false;
  std::string partColumn;
  std::string partValue;
  bool inPart = false;
  std::vector<PartMark> partMarks;
  std::vector<Value> rowValues;  // scratch: a row's values in its table's columns

  GeoPackage();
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
// AddFeature. A layer of a name declared before (ASCII letters in either case alike, as SQLite
// compares names) is that layer, its number the same: a column of this declaration that it
// lacks (by name, compared so too) is added to it (ALTER TABLE ... ADD COLUMN where its table is
// made already), and from now on AddFeature takes the values of this declaration's columns, in
// its order, its other columns NULL. Its shape stays the layer's (ShapeOf).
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

// The number of columns of layer `layer` as last declared (not its fid and geometry, nor the
// part column): the values AddFeature takes; 0 for a layer that is not there.
std::size_t ColumnCount(const GeoPackage& geoPackage, int layer);

// The shape of layer `layer` now: as declared first, or as narrowed since
// (gpkg/shape_narrowing.h).
GeometryShape ShapeOf(const GeoPackage& geoPackage, int layer);

// The number of features added to layer `layer` so far: the last one's fid.
std::int64_t FeatureCount(const GeoPackage& geoPackage, int layer);

// The most columns a layer may declare (beside its fid and geometry) on this connection: its
// build's limit on a table's columns (SQLite's default 2,000) or on a statement's parameters,
// whichever is smaller; 0 when the GeoPackage is not open.
std::size_t ColumnLimit(const GeoPackage& geoPackage);

// The columns layer `name` has once a declaration of `columns` is added to it (beside its fid,
// its geometry and the part column): the union by name that DeclareLayer makes of a layer
// declared before, `columns.size()` for a new one. A caller keeps a GeoPackage of many sources
// within ColumnLimit so.
std::size_t ColumnsOnceDeclared(const GeoPackage& geoPackage, std::string_view name,
                                std::span<const Column> columns);

// Builds the spatial indexes and the extents, commits and closes the file. After it (or after a
// failure) the GeoPackage is closed.
Status Finish(GeoPackage& geoPackage);

// Closes the file without finishing it, for the caller to remove.
void Abandon(GeoPackage& geoPackage);

}  // namespace veltra::gpkg
