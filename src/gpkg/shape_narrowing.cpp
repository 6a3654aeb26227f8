#include "gpkg/shape_narrowing.h"

#include <sqlite3.h>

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
  GeometryShape from, to;
  std::int32_t srsId = 0;
  std::vector<double> coordinates;  // scratch: the vertices of the shape narrowed to
  std::string blob;                 // scratch: the geometry written anew
};

// The line string of `blob`, written by EncodeGeometry in shape `from`, written anew in shape
// `to` into narrowing.blob; false when the blob is not such a line string.
bool NarrowBlob(Narrowing& narrowing, std::span<const unsigned char> blob) {
  if (blob.size() < kHeaderSize || blob[0] != 'G' || blob[1] != 'P') return false;
  static constexpr std::size_t kEnvelopeValues[8] = {0, 4, 6, 6, 8, 0, 0, 0};
  const std::size_t wkb = kHeaderSize + 8 * kEnvelopeValues[(blob[3] >> 1) & 7];
  constexpr std::size_t kWkbHead = 1 + 4 + 4;  // byte order, type, vertex count
  if (blob.size() < wkb + kWkbHead || blob[wkb] != 1) return false;
  std::uint32_t type = 0, count = 0;
  std::memcpy(&type, blob.data() + wkb + 1, sizeof type);
  std::memcpy(&count, blob.data() + wkb + 5, sizeof count);
  if (type != 2u + (narrowing.from.hasZ ? 1000u : 0u) + (narrowing.from.hasM ? 2000u : 0u))
    return false;
  const std::size_t fromSize = static_cast<std::size_t>(VertexSize(narrowing.from));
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

}  // namespace

Status NarrowLineShape(GeoPackage& geoPackage, int layerNumber, GeometryShape shape) {
  if (Failed(geoPackage.status)) return geoPackage.status;
  if (layerNumber < 0 || static_cast<std::size_t>(layerNumber) >= geoPackage.layers.size()) {
    geoPackage.status = {kMisuse, "no such layer", {}};
    return geoPackage.status;
  }
  LayerState& layer = geoPackage.layers[static_cast<std::size_t>(layerNumber)];
  const GeometryShape from = layer.definition.shape;
  if (!Narrower(from, shape)) {
    geoPackage.status = {kMisuse, layer.definition.name + ": a shape that is not narrower", {}};
    return geoPackage.status;
  }
  if (from.hasZ == shape.hasZ && from.hasM == shape.hasM) return geoPackage.status;
  // A layer without a table has no row yet.
  if (layer.insert != nullptr && geopackage_detail::FlushRows(geoPackage, layer)) {
    Narrowing narrowing{from, shape, geoPackage.srsId, {}, {}};
    int code = sqlite3_create_function(geoPackage.db, "veltra_narrow", 1, SQLITE_UTF8,
                                       &narrowing, NarrowFunction, nullptr, nullptr);
    if (code == SQLITE_OK) {
      const std::string sql = "UPDATE " + Quoted(layer.definition.name) +
                              " SET \"geom\" = veltra_narrow(\"geom\") WHERE \"geom\" NOT NULL";
      code = sqlite3_exec(geoPackage.db, sql.c_str(), nullptr, nullptr, nullptr);
      if (code != SQLITE_OK) geopackage_detail::RecordSqlite(geoPackage, code);
      // The function points at this call's scratch: it goes with it.
      sqlite3_create_function(geoPackage.db, "veltra_narrow", 1, SQLITE_UTF8, nullptr, nullptr,
                              nullptr, nullptr);
    } else {
      geopackage_detail::RecordSqlite(geoPackage, code);
    }
  }
  if (!Failed(geoPackage.status)) layer.definition.shape = shape;
  return geoPackage.status;
}

}  // namespace veltra::gpkg
