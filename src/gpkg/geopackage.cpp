#include "gpkg/geopackage.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "gpkg/layer_state.h"
#include "gpkg/packed_rtree.h"
#include "gpkg/shape_narrowing.h"
#include "gpkg/sql_identifier.h"
#include "gpkg/sqlite_vfs.h"
#include "textio/platform.h"
#include "textio/utf8_text.h"

namespace veltra::gpkg {

namespace {

// PRAGMA application_id 'GPKG' and user_version of GeoPackage 1.2.
constexpr int kApplicationId = 0x47504B47;
constexpr int kUserVersion = 10200;

// The definition of WGS 84 that the standard's mandatory row 4326 carries.
constexpr const char* kWgs84Wkt =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,"
    "AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,"
    "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,"
    "AUTHORITY[\"EPSG\",\"9122\"]],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],"
    "AUTHORITY[\"EPSG\",\"4326\"]]";

constexpr const char* kBaseTables = R"sql(
CREATE TABLE gpkg_spatial_ref_sys (
  srs_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL PRIMARY KEY,
  organization TEXT NOT NULL,
  organization_coordsys_id INTEGER NOT NULL,
  definition TEXT NOT NULL,
  description TEXT
);
CREATE TABLE gpkg_contents (
  table_name TEXT NOT NULL PRIMARY KEY,
  data_type TEXT NOT NULL,
  identifier TEXT UNIQUE,
  description TEXT DEFAULT '',
  last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  min_x DOUBLE,
  min_y DOUBLE,
  max_x DOUBLE,
  max_y DOUBLE,
  srs_id INTEGER,
  CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id)
);
CREATE TABLE gpkg_geometry_columns (
  table_name TEXT NOT NULL,
  column_name TEXT NOT NULL,
  geometry_type_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL,
  z TINYINT NOT NULL,
  m TINYINT NOT NULL,
  CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name),
  CONSTRAINT uk_gc_table_name UNIQUE (table_name),
  CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name),
  CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id)
);
CREATE TABLE gpkg_extensions (
  table_name TEXT,
  column_name TEXT,
  extension_name TEXT NOT NULL,
  definition TEXT NOT NULL,
  scope TEXT NOT NULL,
  CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name)
);
INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined cartesian SRS', -1, 'NONE', -1, 'undefined',
  'undefined cartesian coordinate reference system');
INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined geographic SRS', 0, 'NONE', 0, 'undefined',
  'undefined geographic coordinate reference system');
)sql";

platform::SystemError ConditionOfSqlite(sqlite3* db, int code) {
  const int number = db != nullptr ? sqlite3_system_errno(db) : 0;
  switch (code & 0xff) {
    case SQLITE_FULL: return {platform::Condition::DiskFull, number};
    case SQLITE_READONLY: return {platform::Condition::ReadOnly, number};
    case SQLITE_IOERR: return {platform::Condition::IoError, number};
    case SQLITE_CANTOPEN: return {platform::Condition::Other, number};
    default: return platform::kNoError;
  }
}

Status& RecordSqlite(GeoPackage& geoPackage, int code) {
  if (!Failed(geoPackage.status)) {
    geoPackage.status.sqliteCode = code;
    geoPackage.status.message =
        geoPackage.db != nullptr ? sqlite3_errmsg(geoPackage.db) : sqlite3_errstr(code);
    geoPackage.status.system = ConditionOfSqlite(geoPackage.db, code);
    // A full folder of SQLite's temporary files is not the GeoPackage's disk.
    std::string folder = TakeFullTemporaryFolder();
    if ((code & 0xff) == SQLITE_FULL) geoPackage.status.fullTemporaryFolder = std::move(folder);
  }
  return geoPackage.status;
}

Status& RecordMisuse(GeoPackage& geoPackage, std::string message) {
  if (!Failed(geoPackage.status)) {
    geoPackage.status.sqliteCode = kMisuse;
    geoPackage.status.message = std::move(message);
  }
  return geoPackage.status;
}

bool Execute(GeoPackage& geoPackage, const std::string& sql) {
  if (Failed(geoPackage.status)) return false;
  const int code = sqlite3_exec(geoPackage.db, sql.c_str(), nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) return true;
  RecordSqlite(geoPackage, code);
  return false;
}

// Runs one statement with its parameters bound by `bind`.
template <typename Bind>
bool Run(GeoPackage& geoPackage, const char* sql, Bind bind) {
  if (Failed(geoPackage.status)) return false;
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(geoPackage.db, sql, -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    bind(statement);
    code = sqlite3_step(statement);
    if (code == SQLITE_DONE) code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  if (code == SQLITE_OK) return true;
  RecordSqlite(geoPackage, code);
  return false;
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// ST_MinX, ST_MaxX, ST_MinY, ST_MaxY and ST_IsEmpty, the functions of the R-tree extension's
// triggers, on this connection: the bulk filling of each index reads the extents with them.
void BlobFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  const int which = static_cast<int>(reinterpret_cast<std::intptr_t>(sqlite3_user_data(context)));
  if (sqlite3_value_type(arguments[0]) != SQLITE_BLOB) {
    sqlite3_result_null(context);
    return;
  }
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(arguments[0]));
  const std::span<const unsigned char> blob(
      bytes, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])));
  if (which == 4) {
    sqlite3_result_int(context, BlobIsEmpty(blob) ? 1 : 0);
    return;
  }
  double extent[4];
  if (!BlobExtent(blob, extent)) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_result_double(context, extent[which]);
}

bool RegisterBlobFunctions(GeoPackage& geoPackage) {
  static constexpr const char* kNames[5] = {"ST_MinX", "ST_MaxX", "ST_MinY", "ST_MaxY",
                                            "ST_IsEmpty"};
  for (std::intptr_t which = 0; which < 5; ++which) {
    const int code =
        sqlite3_create_function(geoPackage.db, kNames[which], 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                reinterpret_cast<void*>(which), BlobFunction, nullptr, nullptr);
    if (code != SQLITE_OK) {
      RecordSqlite(geoPackage, code);
      return false;
    }
  }
  return true;
}

bool InsertSystem(GeoPackage& geoPackage, const CoordinateSystem& system) {
  if (!Run(geoPackage,
           "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84 geodetic', 4326, 'EPSG', "
           "4326, ?, 'longitude/latitude coordinates in decimal degrees on the WGS 84 "
           "spheroid')",
           [](sqlite3_stmt* s) { BindText(s, 1, kWgs84Wkt); }))
    return false;
  if (system.organization == "EPSG" && system.code == 4326) {
    geoPackage.srsId = 4326;
    return true;
  }
  if (system.organization.empty()) {
    geoPackage.srsId = -1;
    return true;
  }
  geoPackage.srsId = system.srsId;
  return Run(geoPackage, "INSERT INTO gpkg_spatial_ref_sys VALUES (?, ?, ?, ?, ?, NULL)",
             [&](sqlite3_stmt* s) {
               BindText(s, 1, system.name.empty() ? std::string_view("Unknown") : system.name);
               sqlite3_bind_int(s, 2, system.srsId);
               BindText(s, 3, system.organization);
               sqlite3_bind_int(s, 4, system.code);
               BindText(s, 5, system.definition.empty() ? std::string_view("undefined")
                                                        : system.definition);
             });
}

const char* ColumnTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::Text: return "TEXT";
    case ColumnType::Integer: return "INTEGER";
    case ColumnType::Real: return "REAL";
  }
  return "TEXT";
}

bool IsFeatureLayer(const LayerDefinition& definition) {
  return definition.shape.type != GeometryType::None;
}

bool PrepareInserts(GeoPackage& geoPackage, LayerState& layer);

// The layer's table and its insert statement, at its first feature.
bool MakeTable(GeoPackage& geoPackage, LayerState& layer) {
  const LayerDefinition& definition = layer.definition;
  // The geometry column is the table's last: SQLite makes a row of a zeroblob without its
  // zeros only where the columns after it hold no bytes, so that a large geometry goes in as one
  // (AddStreamedRow). Readers take the fields in the table's order and the geometry column by
  // its name: they see the same layer. The inserts name the columns (PrepareInserts).
  std::string sql = "CREATE TABLE " + Quoted(definition.name) +
                    " (\"fid\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";
  for (const Column& column : definition.columns)
    sql += ", " + Quoted(column.name) + " " + ColumnTypeName(column.type);
  if (IsFeatureLayer(definition)) {
    sql += ", \"geom\" ";
    sql += GeometryTypeName(definition.shape.type);
  }
  sql += ")";
  if (!Execute(geoPackage, sql)) return false;
  return PrepareInserts(geoPackage, layer);
}

// The layer's insert statements, of one row and of a batch, for its table's columns, named:
// fid, geometry, then the columns in their order, wherever the table has them (the geometry
// column is the last of the table made, and a column added later comes after it).
bool PrepareInserts(GeoPackage& geoPackage, LayerState& layer) {
  const LayerDefinition& definition = layer.definition;
  std::string names = " (\"fid\"";
  std::string marks = " VALUES (?";
  if (IsFeatureLayer(definition)) {
    names += ", \"geom\"";
    marks += ", ?";
  }
  for (const Column& column : definition.columns) {
    names += ", " + Quoted(column.name);
    marks += ", ?";
  }
  const std::string insert = "INSERT INTO " + Quoted(definition.name) + names + ")" + marks + ")";
  // As many rows a statement as this connection's limit on the parameters of one statement
  // takes (a build's own: Debian's takes 250,000, the MinGW build's 32,766), at most kBatchRows:
  // every build takes a layer of as many columns as its tables may have.
  const std::size_t perRow = definition.columns.size() + (IsFeatureLayer(definition) ? 2 : 1);
  const int variables = sqlite3_limit(geoPackage.db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  layer.batchRows =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(variables, 0)) / perRow, 1,
                              kBatchRows);
  const std::string row = insert.substr(insert.find(" VALUES ") + 8);
  std::string batch = insert;
  for (std::size_t i = 1; i < layer.batchRows; ++i) batch += ", " + row;
  int code = sqlite3_prepare_v3(geoPackage.db, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                &layer.insert, nullptr);
  if (code == SQLITE_OK && layer.batchRows > 1)
    code = sqlite3_prepare_v3(geoPackage.db, batch.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                              &layer.batch, nullptr);
  if (code == SQLITE_OK) return true;
  RecordSqlite(geoPackage, code);
  return false;
}

bool Fits(const Value& value, ColumnType type) {
  switch (value.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Integer: return type != ColumnType::Text;
    case Value::Kind::Real: return type == ColumnType::Real;
    case Value::Kind::Text: return type == ColumnType::Text;
  }
  return false;
}

void Keep(LayerState& layer, PendingValue::Kind kind, const void* bytes, std::size_t size) {
  PendingValue value;
  value.kind = kind;
  value.offset = layer.pendingBytes.size();
  value.size = size;
  layer.pendingBytes.append(static_cast<const char*>(bytes), size);
  layer.pending.push_back(value);
}

void Bind(sqlite3_stmt* statement, int index, const LayerState& layer, const PendingValue& value) {
  const char* bytes = layer.pendingBytes.data() + value.offset;
  const int size = static_cast<int>(value.size);
  switch (value.kind) {
    case PendingValue::Kind::Null: sqlite3_bind_null(statement, index); break;
    case PendingValue::Kind::Integer: sqlite3_bind_int64(statement, index, value.integer); break;
    case PendingValue::Kind::Real: sqlite3_bind_double(statement, index, value.real); break;
    case PendingValue::Kind::Text: sqlite3_bind_text(statement, index, bytes, size, SQLITE_STATIC); break;
    case PendingValue::Kind::Blob: sqlite3_bind_blob(statement, index, bytes, size, SQLITE_STATIC); break;
  }
}

int StepAndReset(sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Inserts the layer's pending rows, in their order: a full batch by its one statement, fewer
// (at the end of the layer) one by one.
bool FlushRows(GeoPackage& geoPackage, LayerState& layer) {
  if (layer.pendingRows == 0) return true;
  const std::size_t perRow = layer.pending.size() / layer.pendingRows;
  int code = SQLITE_OK;
  if (layer.pendingRows == layer.batchRows && layer.batch != nullptr) {
    for (std::size_t i = 0; i < layer.pending.size(); ++i)
      Bind(layer.batch, static_cast<int>(i + 1), layer, layer.pending[i]);
    code = StepAndReset(layer.batch);
  } else {
    for (std::size_t row = 0; row < layer.pendingRows && code == SQLITE_OK; ++row) {
      for (std::size_t i = 0; i < perRow; ++i)
        Bind(layer.insert, static_cast<int>(i + 1), layer, layer.pending[row * perRow + i]);
      code = StepAndReset(layer.insert);
    }
  }
  layer.pending.clear();
  layer.pendingBytes.clear();
  layer.pendingRows = 0;
  if (code == SQLITE_OK) return true;
  RecordSqlite(geoPackage, code);
  return false;
}

// The seven triggers of the R-tree extension, as GeoPackage 1.4 gives them, that keep the
// layer's R-tree equal to its features' envelopes when a client edits the layer. 1.4 replaced
// 1.2's update1 (an INSERT OR REPLACE of the envelope) by update6 (an UPDATE of the envelope that
// is there) and update7 (an INSERT where there was none), and 1.2's update3 by update5, on every
// UPDATE: SQLite runs the update of an UPSERT (INSERT ... ON CONFLICT(fid) DO UPDATE SET geom =
// ...) with its own ABORT rule for conflicts, which overrides the OR REPLACE of a trigger, so
// update1 failed there on the R-tree's id ("UNIQUE constraint failed").
std::string SpatialIndexTriggers(const std::string& table) {
  const std::string t = Quoted(table);
  const std::string rtree = Quoted("rtree_" + table + "_geom");
  const std::string name = "rtree_" + table + "_geom_";
  const std::string values =
      " VALUES (NEW.\"fid\", ST_MinX(NEW.\"geom\"), ST_MaxX(NEW.\"geom\"), ST_MinY(NEW.\"geom\"), "
      "ST_MaxY(NEW.\"geom\")); ";
  const std::string set =
      " SET minx = ST_MinX(NEW.\"geom\"), maxx = ST_MaxX(NEW.\"geom\"), "
      "miny = ST_MinY(NEW.\"geom\"), maxy = ST_MaxY(NEW.\"geom\") WHERE id = NEW.\"fid\"; ";
  const std::string newPresent = "(NEW.\"geom\" NOT NULL AND NOT ST_IsEmpty(NEW.\"geom\"))";
  const std::string newAbsent = "(NEW.\"geom\" ISNULL OR ST_IsEmpty(NEW.\"geom\"))";
  const std::string oldPresent = "(OLD.\"geom\" NOT NULL AND NOT ST_IsEmpty(OLD.\"geom\"))";
  const std::string oldAbsent = "(OLD.\"geom\" ISNULL OR ST_IsEmpty(OLD.\"geom\"))";
  const std::string sameFid = "OLD.\"fid\" = NEW.\"fid\" AND ";
  const std::string newFid = "OLD.\"fid\" != NEW.\"fid\" AND ";
  const std::string ofGeom = "UPDATE OF \"geom\"";
  auto trigger = [&](const char* suffix, const std::string& event, const std::string& when,
                     const std::string& body) {
    return "CREATE TRIGGER " + Quoted(name + suffix) + " AFTER " + event + " ON " + t + " WHEN " +
           when + " BEGIN " + body + "END;";
  };
  return
      // A feature inserted with a geometry: its envelope in.
      trigger("insert", "INSERT", newPresent, "INSERT OR REPLACE INTO " + rtree + values) +
      // Any update that changes the fid, to a geometry: the old fid's envelope out, the new in.
      trigger("update5", "UPDATE", newFid + newPresent,
              "DELETE FROM " + rtree + " WHERE id = OLD.\"fid\"; INSERT OR REPLACE INTO " + rtree +
                  values) +
      // A geometry replaced by another: its envelope changed where it is.
      trigger("update6", ofGeom, sameFid + newPresent + " AND " + oldPresent,
              "UPDATE " + rtree + set) +
      // A NULL or empty geometry replaced by one: its envelope in.
      trigger("update7", ofGeom, sameFid + newPresent + " AND " + oldAbsent,
              "INSERT INTO " + rtree + values) +
      // A geometry made NULL or empty: its envelope out.
      trigger("update2", ofGeom, sameFid + newAbsent,
              "DELETE FROM " + rtree + " WHERE id = OLD.\"fid\"; ") +
      // Any update that changes the fid, to no geometry: both fids out.
      trigger("update4", "UPDATE", newFid + newAbsent,
              "DELETE FROM " + rtree + " WHERE id IN (OLD.\"fid\", NEW.\"fid\"); ") +
      // A feature with a geometry deleted: its envelope out.
      trigger("delete", "DELETE", "OLD.\"geom\" NOT NULL",
              "DELETE FROM " + rtree + " WHERE id = OLD.\"fid\"; ");
}

// The R-tree of a finished layer: made, packed in bulk from the rows, then given the triggers
// that keep it up to date when a client edits the layer.
bool BuildSpatialIndex(GeoPackage& geoPackage, const LayerState& layer) {
  const std::string& table = layer.definition.name;
  const std::string rtree = Quoted("rtree_" + table + "_geom");
  if (!Execute(geoPackage,
               "CREATE VIRTUAL TABLE " + rtree + " USING rtree(id, minx, maxx, miny, maxy)"))
    return false;
  if (const int code = PackRtree(geoPackage.db, table, "rtree_" + table + "_geom", layer.extent,
                                 layer.largestBlob >= kLargeRowBytes);
      code != SQLITE_OK) {
    RecordSqlite(geoPackage, code);
    return false;
  }
  if (!Execute(geoPackage, SpatialIndexTriggers(table))) return false;
  return Run(geoPackage,
             "INSERT INTO gpkg_extensions VALUES (?, 'geom', 'gpkg_rtree_index', "
             "'http://www.geopackage.org/spec120/#extension_rtree', 'write-only')",
             [&](sqlite3_stmt* s) { BindText(s, 1, table); });
}

// The rows of a finished layer in gpkg_contents and gpkg_geometry_columns.
bool DescribeLayer(GeoPackage& geoPackage, const LayerState& layer) {
  const LayerDefinition& definition = layer.definition;
  const bool features = IsFeatureLayer(definition);
  const bool hasExtent = features && layer.extent[0] <= layer.extent[1];
  const char* sql =
      "INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change, "
      "min_x, min_y, max_x, max_y, srs_id) VALUES (?1, ?2, ?1, '', "
      "coalesce(?3, strftime('%Y-%m-%dT%H:%M:%fZ','now')), ?4, ?5, ?6, ?7, ?8)";
  if (!Run(geoPackage, sql, [&](sqlite3_stmt* s) {
        BindText(s, 1, definition.name);
        BindText(s, 2, features ? "features" : "attributes");
        if (!geoPackage.lastChange.empty()) BindText(s, 3, geoPackage.lastChange);
        if (hasExtent) {
          sqlite3_bind_double(s, 4, layer.extent[0]);
          sqlite3_bind_double(s, 5, layer.extent[2]);
          sqlite3_bind_double(s, 6, layer.extent[1]);
          sqlite3_bind_double(s, 7, layer.extent[3]);
        }
        if (features) sqlite3_bind_int(s, 8, geoPackage.srsId);
      }))
    return false;
  if (!features) return true;
  return Run(geoPackage, "INSERT INTO gpkg_geometry_columns VALUES (?, 'geom', ?, ?, ?, ?)",
             [&](sqlite3_stmt* s) {
               BindText(s, 1, definition.name);
               BindText(s, 2, GeometryTypeName(definition.shape.type));
               sqlite3_bind_int(s, 3, geoPackage.srsId);
               sqlite3_bind_int(s, 4, definition.shape.hasZ ? 1 : 0);
               sqlite3_bind_int(s, 5, definition.shape.hasM ? 1 : 0);
             });
}

void CloseDatabase(GeoPackage& geoPackage) {
  for (LayerState& layer : geoPackage.layers) {
    sqlite3_finalize(layer.insert);
    sqlite3_finalize(layer.batch);
    layer.insert = nullptr;
    layer.batch = nullptr;
  }
  if (geoPackage.db != nullptr) {
    const int code = sqlite3_close(geoPackage.db);
    if (code != SQLITE_OK) RecordSqlite(geoPackage, code);
    geoPackage.db = nullptr;
  }
}

// The caller's values of a row bound where they are, from parameter `first` on.
void BindValues(sqlite3_stmt* statement, int first, std::span<const Value> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Value& value = values[i];
    const int index = static_cast<int>(i) + first;
    switch (value.kind) {
      case Value::Kind::Null: sqlite3_bind_null(statement, index); break;
      case Value::Kind::Integer: sqlite3_bind_int64(statement, index, value.integer); break;
      case Value::Kind::Real: sqlite3_bind_double(statement, index, value.real); break;
      case Value::Kind::Text:
        sqlite3_bind_text64(statement, index, value.text.data(), value.text.size(), SQLITE_STATIC,
                            SQLITE_UTF8);
        break;
    }
  }
}

// A row of a large geometry, inserted alone after the rows before it, its values bound where
// they are: the blob where it was encoded, the texts the caller's. The blob's room is given back.
Status AddLargeRow(GeoPackage& geoPackage, LayerState& layer, std::span<const Value> values) {
  if (!FlushRows(geoPackage, layer)) return geoPackage.status;
  sqlite3_stmt* statement = layer.insert;
  sqlite3_bind_int64(statement, 1, layer.features + 1);
  const std::string& blob = geoPackage.blob;
  sqlite3_bind_blob64(statement, 2, blob.data(), blob.size(), SQLITE_STATIC);
  BindValues(statement, 3, values);
  const int code = StepAndReset(statement);
  sqlite3_clear_bindings(statement);
  std::string().swap(geoPackage.blob);
  if (code != SQLITE_OK) return RecordSqlite(geoPackage, code);
  ++layer.features;
  return geoPackage.status;
}

struct BlobPieces {
  sqlite3_blob* blob = nullptr;
  int code = SQLITE_OK;
};

bool WriteBlobPiece(void* context, std::size_t offset, const char* bytes, std::size_t size) {
  BlobPieces& pieces = *static_cast<BlobPieces*>(context);
  pieces.code = sqlite3_blob_write(pieces.blob, bytes, static_cast<int>(size),
                                   static_cast<int>(offset));
  return pieces.code == SQLITE_OK;
}

// A row of a geometry of kStreamedRowBytes or more, inserted alone after the rows before it: the
// row goes in with a zeroblob of the geometry's size, which SQLite keeps as a count (the geometry
// column is the table's last), and the geometry is then encoded into it piece after piece through
// SQLite's incremental blob interface, straight from the caller's coordinates. Neither the writer
// nor SQLite holds the whole blob: only the pages of the row pass through the page cache.
Status AddStreamedRow(GeoPackage& geoPackage, LayerState& layer, const Geometry& geometry,
                      std::size_t size, std::span<const Value> values) {
  if (!FlushRows(geoPackage, layer)) return geoPackage.status;
  const std::int64_t fid = layer.features + 1;
  sqlite3_stmt* statement = layer.insert;
  sqlite3_bind_int64(statement, 1, fid);
  int code = sqlite3_bind_zeroblob64(statement, 2, size);
  BindValues(statement, 3, values);
  if (code == SQLITE_OK) code = StepAndReset(statement);
  sqlite3_clear_bindings(statement);
  if (code != SQLITE_OK) return RecordSqlite(geoPackage, code);
  BlobPieces pieces;
  code = sqlite3_blob_open(geoPackage.db, "main", layer.definition.name.c_str(), "geom", fid, 1,
                           &pieces.blob);
  if (code == SQLITE_OK &&
      !EncodeGeometryInPieces(geometry, layer.definition.shape, geoPackage.srsId, layer.extent,
                              geoPackage.blob, kBlobPieceBytes, WriteBlobPiece, &pieces))
    code = pieces.code != SQLITE_OK ? pieces.code : SQLITE_MISUSE;
  const int closed = sqlite3_blob_close(pieces.blob);
  if (code == SQLITE_OK) code = closed;
  if (code != SQLITE_OK) return RecordSqlite(geoPackage, code);
  layer.largestBlob = std::max(layer.largestBlob, size);
  ++layer.features;
  return geoPackage.status;
}

}  // namespace

GeoPackage::GeoPackage() = default;
GeoPackage::~GeoPackage() { CloseDatabase(*this); }

Status Create(GeoPackage& geoPackage, std::string_view path, const CreateOptions& options) {
  if (Failed(geoPackage.status)) return geoPackage.status;
  if (geoPackage.db != nullptr) return RecordMisuse(geoPackage, "the GeoPackage is open already");
  if (!IsValidUtf8(options.system.name) || !IsValidUtf8(options.system.definition))
    return RecordMisuse(geoPackage, "a text of the coordinate system that is not UTF-8");
  if (!IsValidUtf8(options.lastChange))
    return RecordMisuse(geoPackage, "a time of the last change that is not UTF-8");
  // The file is made by the platform layer first, so that a path that cannot be created fails
  // with the project's own condition, which SQLite's "unable to open" would not tell.
  if (platform::IsFolder(path)) {
    geoPackage.status = {SQLITE_CANTOPEN,
                         "a folder has the name of the GeoPackage",
                         {platform::Condition::IsFolder, 0}};
    return geoPackage.status;
  }
  if (!options.fileMadeByCaller) {
    platform::File file;
    if (const platform::SystemError error = platform::CreateForWriting(path, file)) {
      geoPackage.status = {SQLITE_CANTOPEN, "the GeoPackage cannot be created", error};
      return geoPackage.status;
    }
    if (const platform::SystemError error = platform::Close(file)) {
      geoPackage.status = {SQLITE_CANTOPEN, "the GeoPackage cannot be created", error};
      return geoPackage.status;
    }
  }
  const std::string name(path);
  // One thread uses the connection at a time (the layer pass's, then the caller's): no mutex on
  // every call.
  const int code =
      sqlite3_open_v2(name.c_str(), &geoPackage.db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      CheckedVfsName());
  if (code != SQLITE_OK) {
    RecordSqlite(geoPackage, code);
    CloseDatabase(geoPackage);
    return geoPackage.status;
  }
  sqlite3_extended_result_codes(geoPackage.db, 1);
  if (options.variableLimit > 0)
    sqlite3_limit(geoPackage.db, SQLITE_LIMIT_VARIABLE_NUMBER, options.variableLimit);
  if (options.columnLimit > 0)
    sqlite3_limit(geoPackage.db, SQLITE_LIMIT_COLUMN, options.columnLimit);
  geoPackage.lastChange = options.lastChange;
  // Speed before durability: the caller's commit puts the finished file in place, and a failed
  // or interrupted run leaves nothing worth keeping. No journal, no sync, one lock held for the
  // whole run, and a page cache for the R-trees, bounded in memory (a negative size is in KiB).
  // The two settings of the file's layout that builds of SQLite choose differently are set, so
  // that every build writes the same bytes: no auto-vacuum (a file written once needs none) and
  // the free space of each page zeroed (Debian's library does it by default).
  // SQLite's default page size of 4 KiB: pages of 64 KiB take some 6 % off the time of a large
  // export's GeoPackage, but make the GeoPackage of a small one 3 MB instead of 180 KB.
  // The journal is off before the first write: no "-journal" file is ever made beside the
  // temporary, a name another user could have taken in a shared folder.
  // Written in parts that may be taken back, it keeps its journal in memory: a rollback with
  // none is undefined.
  const std::string pragmas = std::string("PRAGMA journal_mode = ") +
                              (options.parts ? "MEMORY" : "OFF") +
                              "; PRAGMA locking_mode = EXCLUSIVE"
                              "; PRAGMA synchronous = OFF; PRAGMA application_id = " +
                              std::to_string(kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kUserVersion) +
                              "; PRAGMA auto_vacuum = NONE; PRAGMA secure_delete = ON"
                              "; PRAGMA cache_size = -" +
                              std::to_string(std::min(options.cacheKib, kRowCacheKib)) +
                              "; BEGIN;";
  geoPackage.cacheKib = options.cacheKib;
  geoPackage.parts = options.parts;
  geoPackage.partColumn = options.partColumn;
  if (Execute(geoPackage, pragmas) && RegisterBlobFunctions(geoPackage) &&
      Execute(geoPackage, kBaseTables)) {
    InsertSystem(geoPackage, options.system);
  }
  if (Failed(geoPackage.status)) CloseDatabase(geoPackage);
  return geoPackage.status;
}

namespace {

// A layer declared again: the columns it lacks added, the view of this declaration's columns.
bool DeclareAgain(GeoPackage& geoPackage, LayerState& layer, LayerDefinition definition) {
  std::vector<std::size_t> view;
  bool added = false;
  for (Column& column : definition.columns) {
    std::vector<Column>& columns = layer.definition.columns;
    std::size_t at = 0;
    while (at < columns.size() && !SameName(columns[at].name, column.name)) ++at;
    if (at == columns.size()) {
      // The rows waiting for their insert have the table's columns before it.
      if (!added && layer.insert != nullptr && !FlushRows(geoPackage, layer)) return false;
      if (layer.insert != nullptr &&
          !Execute(geoPackage, "ALTER TABLE " + Quoted(layer.definition.name) + " ADD COLUMN " +
                                   Quoted(column.name) + " " + ColumnTypeName(column.type)))
        return false;
      columns.push_back(std::move(column));
      added = true;
    }
    view.push_back(at);
  }
  if (added && layer.insert != nullptr) {
    geopackage_detail::FinalizeInserts(layer);
    if (!PrepareInserts(geoPackage, layer)) return false;
  }
  bool same = view.size() == layer.definition.columns.size();
  for (std::size_t i = 0; same && i < view.size(); ++i) same = view[i] == i;
  layer.mapped = !same;
  layer.view = same ? std::vector<std::size_t>() : std::move(view);
  return true;
}

}  // namespace

int DeclareLayer(GeoPackage& geoPackage, LayerDefinition definition) {
  if (Failed(geoPackage.status)) return -1;
  if (!IsValidUtf8(definition.name)) {
    RecordMisuse(geoPackage, "a layer name that is not UTF-8");
    return -1;
  }
  for (const Column& column : definition.columns) {
    if (SameName(column.name, "fid") || SameName(column.name, "geom") ||
        (!geoPackage.partColumn.empty() && SameName(column.name, geoPackage.partColumn))) {
      RecordMisuse(geoPackage, "a column may not be named " + column.name);
      return -1;
    }
    if (!IsValidUtf8(column.name)) {
      RecordMisuse(geoPackage, definition.name + ": a column name that is not UTF-8");
      return -1;
    }
  }
  for (std::size_t k = 0; k < geoPackage.layers.size(); ++k) {
    if (SameName(geoPackage.layers[k].definition.name, definition.name))
      return DeclareAgain(geoPackage, geoPackage.layers[k], std::move(definition))
                 ? static_cast<int>(k)
                 : -1;
  }
  LayerState layer;
  const std::size_t declared = definition.columns.size();
  if (!geoPackage.partColumn.empty()) {
    definition.columns.insert(definition.columns.begin(),
                              Column{geoPackage.partColumn, ColumnType::Text});
    layer.mapped = true;
    for (std::size_t i = 0; i < declared; ++i) layer.view.push_back(i + 1);
  }
  layer.definition = std::move(definition);
  layer.extent[0] = layer.extent[2] = std::numeric_limits<double>::infinity();
  layer.extent[1] = layer.extent[3] = -std::numeric_limits<double>::infinity();
  geoPackage.layers.push_back(std::move(layer));
  return static_cast<int>(geoPackage.layers.size()) - 1;
}

namespace {
Status AddFeatureWith(GeoPackage& geoPackage, int layerNumber, const Geometry& geometry,
                      std::vector<double>* giveBack, std::span<const Value> values);
}  // namespace

Status AddFeature(GeoPackage& geoPackage, int layerNumber, const Geometry& geometry,
                  std::span<const Value> values) {
  return AddFeatureWith(geoPackage, layerNumber, geometry, nullptr, values);
}

Status AddFeatureGivingBack(GeoPackage& geoPackage, int layerNumber, const Geometry& geometry,
                            std::vector<double>& coordinates, std::span<const Value> values) {
  return AddFeatureWith(geoPackage, layerNumber, geometry, &coordinates, values);
}

namespace {

Status AddFeatureWith(GeoPackage& geoPackage, int layerNumber, const Geometry& geometry,
                      std::vector<double>* giveBack, std::span<const Value> values) {
  if (Failed(geoPackage.status)) return geoPackage.status;
  if (geoPackage.db == nullptr || layerNumber < 0 ||
      static_cast<std::size_t>(layerNumber) >= geoPackage.layers.size())
    return RecordMisuse(geoPackage, "no such layer");
  LayerState& layer = geoPackage.layers[static_cast<std::size_t>(layerNumber)];
  const LayerDefinition& definition = layer.definition;
  if (layer.mapped) {
    // The values of the caller's declaration into the table's columns, the others NULL.
    if (values.size() != layer.view.size())
      return RecordMisuse(geoPackage, definition.name + ": " + std::to_string(values.size()) +
                                          " values for " + std::to_string(layer.view.size()) +
                                          " columns");
    std::vector<Value>& row = geoPackage.rowValues;
    row.assign(definition.columns.size(), NullValue());
    for (std::size_t i = 0; i < values.size(); ++i) row[layer.view[i]] = values[i];
    if (!geoPackage.partColumn.empty()) row[0] = TextValue(geoPackage.partValue);
    values = row;
  }
  if (values.size() != definition.columns.size())
    return RecordMisuse(geoPackage, definition.name + ": " + std::to_string(values.size()) +
                                        " values for " + std::to_string(definition.columns.size()) +
                                        " columns");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!Fits(values[i], definition.columns[i].type))
      return RecordMisuse(geoPackage, definition.name + ": a value of another type for " +
                                          definition.columns[i].name);
    // Every text the GeoPackage stores is valid UTF-8: its callers convert what they read
    // (textio/utf8_text.h), and this is where that is checked.
    if (values[i].kind == Value::Kind::Text && !IsValidUtf8(values[i].text))
      return RecordMisuse(geoPackage, definition.name + ": a text that is not UTF-8 for " +
                                          definition.columns[i].name);
  }
  const bool features = IsFeatureLayer(definition);
  if (features && !geometry.isNull && geometry.coordinates.size_bytes() >= kStreamedRowBytes) {
    const std::size_t size = EncodedSize(geometry, definition.shape);
    if (size == 0)
      return RecordMisuse(geoPackage, definition.name + ": a geometry that does not fit the layer");
    if (layer.insert == nullptr && !MakeTable(geoPackage, layer)) return geoPackage.status;
    AddStreamedRow(geoPackage, layer, geometry, size, values);
    if (giveBack != nullptr) std::vector<double>().swap(*giveBack);
    return geoPackage.status;
  }
  if (features && !geometry.isNull &&
      !EncodeGeometry(geometry, definition.shape, geoPackage.srsId, geoPackage.blob, layer.extent))
    return RecordMisuse(geoPackage, definition.name + ": a geometry that does not fit the layer");
  if (layer.insert == nullptr && !MakeTable(geoPackage, layer)) return geoPackage.status;
  if (features && !geometry.isNull)
    layer.largestBlob = std::max(layer.largestBlob, geoPackage.blob.size());
  if (features && !geometry.isNull && geoPackage.blob.size() >= kLargeRowBytes) {
    if (giveBack != nullptr) std::vector<double>().swap(*giveBack);
    return AddLargeRow(geoPackage, layer, values);
  }

  PendingValue fid;
  fid.kind = PendingValue::Kind::Integer;
  fid.integer = layer.features + 1;
  layer.pending.push_back(fid);
  if (features) {
    if (geometry.isNull) {
      layer.pending.push_back({});
    } else {
      Keep(layer, PendingValue::Kind::Blob, geoPackage.blob.data(), geoPackage.blob.size());
    }
  }
  for (const Value& value : values) {
    PendingValue kept;
    switch (value.kind) {
      case Value::Kind::Null: layer.pending.push_back(kept); break;
      case Value::Kind::Integer:
        kept.kind = PendingValue::Kind::Integer;
        kept.integer = value.integer;
        layer.pending.push_back(kept);
        break;
      case Value::Kind::Real:
        kept.kind = PendingValue::Kind::Real;
        kept.real = value.real;
        layer.pending.push_back(kept);
        break;
      case Value::Kind::Text:
        Keep(layer, PendingValue::Kind::Text, value.text.data(), value.text.size());
        break;
    }
  }
  ++layer.pendingRows;
  ++layer.features;
  // A layer's first row goes in at once: its table's row of sqlite_sequence is made then, and
  // that table's rows stay in the order of the layers' first features.
  if (layer.pendingRows == layer.batchRows || layer.features == 1) FlushRows(geoPackage, layer);
  return geoPackage.status;
}

}  // namespace

std::size_t ColumnCount(const GeoPackage& geoPackage, int layer) {
  if (layer < 0 || static_cast<std::size_t>(layer) >= geoPackage.layers.size()) return 0;
  const LayerState& state = geoPackage.layers[static_cast<std::size_t>(layer)];
  return state.mapped ? state.view.size() : state.definition.columns.size();
}

GeometryShape ShapeOf(const GeoPackage& geoPackage, int layer) {
  if (layer < 0 || static_cast<std::size_t>(layer) >= geoPackage.layers.size()) return {};
  return geoPackage.layers[static_cast<std::size_t>(layer)].definition.shape;
}

std::int64_t FeatureCount(const GeoPackage& geoPackage, int layer) {
  if (layer < 0 || static_cast<std::size_t>(layer) >= geoPackage.layers.size()) return 0;
  return geoPackage.layers[static_cast<std::size_t>(layer)].features;
}

std::size_t ColumnLimit(const GeoPackage& geoPackage) {
  if (geoPackage.db == nullptr) return 0;
  // The table's own columns are the fid, the geometry and the declared ones, and one row of
  // them must go in by one statement.
  const int limit = std::min(sqlite3_limit(geoPackage.db, SQLITE_LIMIT_COLUMN, -1),
                             sqlite3_limit(geoPackage.db, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
  // ... and, in a GeoPackage of parts, the part column.
  const int own = geoPackage.partColumn.empty() ? 2 : 3;
  return limit > own ? static_cast<std::size_t>(limit - own) : 0;
}

std::size_t ColumnsOnceDeclared(const GeoPackage& geoPackage, std::string_view name,
                                std::span<const Column> columns) {
  for (const LayerState& layer : geoPackage.layers) {
    if (!SameName(layer.definition.name, name)) continue;
    std::size_t count = layer.definition.columns.size() - (geoPackage.partColumn.empty() ? 0 : 1);
    for (const Column& column : columns) {
      bool there = false;
      for (const Column& existing : layer.definition.columns)
        there = there || SameName(existing.name, column.name);
      if (!there) ++count;
    }
    return count;
  }
  return columns.size();
}

Status Finish(GeoPackage& geoPackage) {
  if (Failed(geoPackage.status)) {
    CloseDatabase(geoPackage);
    return geoPackage.status;
  }
  if (geoPackage.db == nullptr) return RecordMisuse(geoPackage, "the GeoPackage is not open");
  for (LayerState& layer : geoPackage.layers) {
    if (!FlushRows(geoPackage, layer)) break;
  }
  FinishNarrowing(geoPackage);
  if (geoPackage.cacheKib > kRowCacheKib)
    Execute(geoPackage, "PRAGMA cache_size = -" + std::to_string(geoPackage.cacheKib));
  // Described in the order of their ranks, each rank's layers in the order of their declaration.
  std::vector<LayerState*> order;
  for (LayerState& layer : geoPackage.layers) order.push_back(&layer);
  std::stable_sort(order.begin(), order.end(), [](const LayerState* a, const LayerState* b) {
    return a->definition.contentsRank < b->definition.contentsRank;
  });
  for (LayerState* described : order) {
    LayerState& layer = *described;
    if (Failed(geoPackage.status)) break;
    sqlite3_finalize(layer.insert);
    sqlite3_finalize(layer.batch);
    layer.insert = nullptr;
    layer.batch = nullptr;
    if (layer.features == 0) continue;
    if (!DescribeLayer(geoPackage, layer)) break;
    if (IsFeatureLayer(layer.definition) && !BuildSpatialIndex(geoPackage, layer)) break;
  }
  Execute(geoPackage, "COMMIT");
  CloseDatabase(geoPackage);
  return geoPackage.status;
}

void Abandon(GeoPackage& geoPackage) { CloseDatabase(geoPackage); }

namespace geopackage_detail {

bool FlushRows(GeoPackage& geoPackage, LayerState& layer) {
  return gpkg::FlushRows(geoPackage, layer);
}

Status& RecordSqlite(GeoPackage& geoPackage, int code) {
  return gpkg::RecordSqlite(geoPackage, code);
}

bool PrepareInserts(GeoPackage& geoPackage, LayerState& layer) {
  return gpkg::PrepareInserts(geoPackage, layer);
}

void FinalizeInserts(LayerState& layer) {
  sqlite3_finalize(layer.insert);
  sqlite3_finalize(layer.batch);
  layer.insert = nullptr;
  layer.batch = nullptr;
}

bool Execute(GeoPackage& geoPackage, const std::string& sql) {
  return gpkg::Execute(geoPackage, sql);
}

}  // namespace geopackage_detail

}  // namespace veltra::gpkg
