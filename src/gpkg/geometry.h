// A geometry as the writer takes it: the vertices of a feature in one array of doubles, with the
// ends of its rings and polygons where its type has them, and the GeoPackage binary form made of
// it (the GeoPackage header with its envelope, then standard little-endian WKB with the ISO type
// codes for Z and M).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace veltra::gpkg {

enum class GeometryType : std::uint8_t {
  None,  // a table without geometry: a GeoPackage attributes table
  Point,
  LineString,
  Polygon,
  MultiPolygon,
};

// The shape of every geometry of a layer: its type and whether each vertex has a Z and an M.
struct GeometryShape {
  GeometryType type = GeometryType::Point;
  bool hasZ = false;
  bool hasM = false;
};

// The values of each vertex: X, Y, then Z where the shape has it, then M where it has it.
inline int VertexSize(GeometryShape shape) {
  return 2 + (shape.hasZ ? 1 : 0) + (shape.hasM ? 1 : 0);
}

// One feature's geometry. `coordinates` holds VertexSize values per vertex, vertex after vertex.
// A point has one vertex, or none for an empty point. A line string has all its vertices in one
// part. A polygon's rings are told by `ringEnds`: for each ring, the number of vertices up to its
// end (empty for a polygon of one ring: all the vertices). A multipolygon's polygons are told by
// `polygonEnds`: for each polygon, the number of rings up to its end (empty for one polygon).
// A geometry without vertices is empty (written with the empty flag); `isNull` makes it SQL NULL.
// `stride`, where it is above the shape's VertexSize, is the number of values a vertex takes in
// `coordinates`, of which the first VertexSize are the vertex's: a line of X, Y, Z, M records
// written as a LINESTRING Z straight from them (0: VertexSize).
struct Geometry {
  bool isNull = false;
  std::span<const double> coordinates;
  std::span<const std::uint32_t> ringEnds;
  std::span<const std::uint32_t> polygonEnds;
  std::size_t stride = 0;
};

inline constexpr Geometry kNullGeometry{true, {}, {}, {}};

// The geometry type's name in gpkg_geometry_columns and as the geometry column's type.
const char* GeometryTypeName(GeometryType type);

// Puts the GeoPackage binary form of `geometry`, of shape `shape`, in the system `srsId`, into
// `blob` (replacing what it held). The envelope is written where it adds to the geometry: none for
// a point (its envelope is itself) or an empty geometry, X and Y for a 2D one, X, Y and Z where
// the vertices have a Z. `extent` (min X, max X, min Y, max Y) grows by the geometry's vertices.
// False, with `blob` unchanged, when the coordinates and ends do not make a geometry of that
// shape (a count that is not a whole number of vertices, ends that are not increasing or not
// matching the vertices, more than one vertex for a point).
bool EncodeGeometry(const Geometry& geometry, GeometryShape shape, std::int32_t srsId,
                    std::string& blob, double (&extent)[4]);

// The size in bytes of the binary form EncodeGeometry gives, without making it; 0 when the
// geometry does not fit the shape.
std::size_t EncodedSize(const Geometry& geometry, GeometryShape shape);

// The same binary form as EncodeGeometry, handed to `write(context, offset, bytes, size)` in
// pieces of at most `pieceBytes` (put together in `scratch`), from its first byte to its last, so
// that a geometry of a million vertices is never held whole. False where the geometry does not fit
// the shape (nothing written, `extent` unchanged) or where `write` returned false.
using PieceWriter = bool (*)(void* context, std::size_t offset, const char* bytes,
                             std::size_t size);
bool EncodeGeometryInPieces(const Geometry& geometry, GeometryShape shape, std::int32_t srsId,
                            double (&extent)[4], std::string& scratch, std::size_t pieceBytes,
                            PieceWriter write, void* context);

// The extent (min X, max X, min Y, max Y) of a GeoPackage geometry blob as EncodeGeometry writes
// it (its envelope, or a point's coordinates); false for an empty geometry or a blob too short.
bool BlobExtent(std::span<const unsigned char> blob, double (&extent)[4]);
// True when the blob's empty flag is set.
bool BlobIsEmpty(std::span<const unsigned char> blob);

}  // namespace veltra::gpkg
