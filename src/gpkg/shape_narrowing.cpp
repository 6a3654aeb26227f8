#include "gpkg/shape_narrowing.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "gpkg/layer_state.h"
#include "gpkg/sql_identifier.h"

namespace veltra::gpkg {

// The blobs are read and written as little-endian words straight from memory, as geometry.cpp
// writes them.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::size_t kHeaderSize = 8;

struct Narrowing {
  GeometryShape to;
  std::int32_t srsId = 0;
  std::vector<double> coordinates;  // scratch: the vertices of the shape narrowed to
  std::string blob;                 // scratch: the geometry written anew
};

// The line string of `blob`, written by EncodeGeometry in its layer's shape then (the shape
// `to` or a wider one: rows left wide by a narrowing during a part have such shapes), written
// anew in shape `to` into narrowing.blob; false when the blob is not such a line string.
bool NarrowBlob(Narrowing& narrowing, std::span<const unsigned char> blob) {
  if (blob.size() < kHeaderSize || blob[0] != 'G' || blob[1] != 'P') return false;
  static constexpr std::size_t kEnvelopeValues[8] = {0, 4, 6, 6, 8, 0, 0, 0};
  const std::size_t wkb = kHeaderSize + 8 * kEnvelopeValues[(blob[3] >> 1) & 7];
  constexpr std::size_t kWkbHead = 1 + 4 + 4;  // byte order, type, vertex count
  if (blob.size() < wkb + kWkbHead || blob[wkb] != 1) return false;
  std::uint32_t type = 0, count = 0;
  std::memcpy(&type, blob.data() + wkb + 1, sizeof type);
  std::memcpy(&count, blob.data() + wkb + 5, sizeof count);
  if (type != 2u && type != 1002u && type != 2002u && type != 3002u) return false;
  const GeometryShape from{GeometryType::LineString, type == 1002u || type == 3002u,
                           type == 2002u || type == 3002u};
  if ((narrowing.to.hasZ && !from.hasZ) || (narrowing.to.hasM && !from.hasM)) return false;
  const std::size_t fromSize = static_cast<std::size_t>(VertexSize(from));
  const std::size_t toSize = static_cast<std::size_t>(VertexSize(narrowing.to));
  if (blob.size() != wkb + kWkbHead + std::size_t{count} * fromSize * sizeof(double)) return false;
  const unsigned char* vertices = blob.data() + wkb + kWkbHead;
  std::vector<double>& out = narrowing.coordinates;
  out.resize(std::size_t{count} * toSize);
  for (std::size_t i = 0; i < count; ++i) {
    double vertex[4];
    std::memcpy(vertex, vertices + i * fromSize * sizeof(double), fromSize * sizeof(double));
    double* to = out.data() + i * toSize;
    to[0] = vertex[0];
    to[1] = vertex[1];
    if (narrowing.to.hasZ) to[2] = vertex[2];
    if (narrowing.to.hasM) to[toSize - 1] = vertex[fromSize - 1];
  }
  double extent[4] = {0, 0, 0, 0};  // the layer's extent, of X and Y only, stays as it is
  return EncodeGeometry({false, out, {}, {}}, narrowing.to, narrowing.srsId, narrowing.blob,
                        extent);
}

// veltra_narrow(geom): the geometry in the narrower shape; an error for a blob it cannot read.
void NarrowFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  Narrowing& narrowing = *static_cast<Narrowing*>(sqlite3_user_data(context));
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(arguments[0]));
  const std::span<const unsigned char> blob(
      bytes, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])));
  if (!NarrowBlob(narrowing, blob)) {
    sqlite3_result_error(context, "a geometry that is not a line string of the layer", -1);
    return;
  }
  sqlite3_result_blob64(context, narrowing.blob.data(), narrowing.blob.size(), SQLITE_TRANSIENT);
}

bool Narrower(GeometryShape from, GeometryShape to) {
  return from.type == GeometryType::LineString && to.type == from.type &&
         (from.hasZ || !to.hasZ) && (from.hasM || !to.hasM);
}

// Writes anew, in the layer's shape `to`, the geometries of its rows from fid `first` to fid
// `last`, one row a statement: an UPDATE of many rows keeps, with the rollback journal of a
// GeoPackage written in parts (in memory), every page it changes until it ends, while one of a
// single row needs no journal of its own.
bool RewriteRows(GeoPackage& geoPackage, const LayerState& layer, GeometryShape to,
                 std::int64_t first, std::int64_t last) {
  Narrowing narrowing{to, geoPackage.srsId, {}, {}};
  int code = sqlite3_create_function(geoPackage.db, "veltra_narrow", 1, SQLITE_UTF8, &narrowing,
                                     NarrowFunction, nullptr, nullptr);
  sqlite3_stmt* update = nullptr;
  if (code == SQLITE_OK) {
    const std::string sql = "UPDATE " + Quoted(layer.definition.name) +
                            " SET \"geom\" = veltra_narrow(\"geom\")"
                            " WHERE \"fid\" = ? AND \"geom\" NOT NULL";
    code = sqlite3_prepare_v2(geoPackage.db, sql.c_str(), -1, &update, nullptr);
  }
  for (std::int64_t fid = first; code == SQLITE_OK && fid <= last; ++fid) {
    sqlite3_bind_int64(update, 1, fid);
    code = sqlite3_step(update);
    if (code == SQLITE_DONE) code = sqlite3_reset(update);
  }
  if (code != SQLITE_OK) geopackage_detail::RecordSqlite(geoPackage, code);
  sqlite3_finalize(update);
  // The function points at this call's scratch: it goes with it.
  sqlite3_create_function(geoPackage.db, "veltra_narrow", 1, SQLITE_UTF8, nullptr, nullptr,
                          nullptr, nullptr);
  return !Failed(geoPackage.status);
}

}  // namespace

Status NarrowLineShape(GeoPackage& geoPackage, int layerNumber, GeometryShape shape) {
  if (Failed(geoPackage.status)) return geoPackage.status;
  if (layerNumber < 0 || static_cast<std::size_t>(layerNumber) >= geoPackage.layers.size()) {
    geoPackage.status = {kMisuse, "no such layer", {}};
    return geoPackage.status;
  }
  const auto index = static_cast<std::size_t>(layerNumber);
  LayerState& layer = geoPackage.layers[index];
  const GeometryShape from = layer.definition.shape;
  if (!Narrower(from, shape)) {
    geoPackage.status = {kMisuse, layer.definition.name + ": a shape that is not narrower", {}};
    return geoPackage.status;
  }
  if (from.hasZ == shape.hasZ && from.hasM == shape.hasM) return geoPackage.status;
  // A layer without a table has no row yet.
  if (layer.insert != nullptr && geopackage_detail::FlushRows(geoPackage, layer)) {
    // In a part, the rows of the parts before it wait for the end (FinishNarrowing): written
    // anew now, each of their pages would be kept in the part's journal, in memory, until the
    // part ends, and a narrowing in the last of many parts would hold every earlier line.
    std::int64_t before = 0;
    if (geoPackage.inPart && index < geoPackage.partMarks.size())
      before = geoPackage.partMarks[index].features;
    layer.narrowLater = std::max(layer.narrowLater, before);
    RewriteRows(geoPackage, layer, shape, before + 1, layer.features);
  }
  if (!Failed(geoPackage.status)) layer.definition.shape = shape;
  return geoPackage.status;
}

Status FinishNarrowing(GeoPackage& geoPackage) {
  for (LayerState& layer : geoPackage.layers) {
    if (Failed(geoPackage.status)) break;
    if (layer.narrowLater == 0) continue;
    RewriteRows(geoPackage, layer, layer.definition.shape, 1, layer.narrowLater);
    layer.narrowLater = 0;
  }
  return geoPackage.status;
}

}  // namespace veltra::gpkg
