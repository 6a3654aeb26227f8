#include "gpkg/geometry.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace veltra::gpkg {

// The header, the WKB and the envelope are written as little-endian words straight from memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// The flags byte of the GeoPackage header: bit 0 the byte order (1: little-endian), bits 1 to 3
// the envelope's contents, bit 4 an empty geometry.
constexpr unsigned char kLittleEndian = 0x01;
constexpr unsigned char kEnvelopeXy = 1 << 1;
constexpr unsigned char kEnvelopeXyz = 2 << 1;
constexpr unsigned char kEmptyFlag = 0x10;
constexpr std::size_t kHeaderSize = 8;

std::uint32_t WkbType(GeometryType type, GeometryShape shape) {
  std::uint32_t code = 0;
  switch (type) {
    case GeometryType::Point: code = 1; break;
    case GeometryType::LineString: code = 2; break;
    case GeometryType::Polygon: code = 3; break;
    case GeometryType::MultiPolygon: code = 6; break;
    case GeometryType::None: break;
  }
  // ISO WKB: 1000 more for Z, 2000 more for M, 3000 for both.
  return code + (shape.hasZ ? 1000 : 0) + (shape.hasM ? 2000 : 0);
}

void PutBytes(std::string& blob, const void* data, std::size_t size) {
  blob.append(static_cast<const char*>(data), size);
}
void PutWord(std::string& blob, std::uint32_t word) { PutBytes(blob, &word, sizeof word); }
void PutWkbStart(std::string& blob, GeometryType type, GeometryShape shape) {
  blob.push_back(static_cast<char>(kLittleEndian));
  PutWord(blob, WkbType(type, shape));
}

// Whether `ends` are increasing counts, each above the one before, the last equal to `total`.
bool EndsMatch(std::span<const std::uint32_t> ends, std::size_t total) {
  std::uint32_t before = 0;
  for (std::uint32_t end : ends) {
    if (end <= before) return false;
    before = end;
  }
  return before == total;
}

// The rings of a polygon, vertices [first, last) of the geometry, with its ring ends.
void PutRings(std::string& blob, const double* coordinates, std::size_t vertexSize,
              std::span<const std::uint32_t> ringEnds, std::uint32_t firstVertex) {
  PutWord(blob, static_cast<std::uint32_t>(ringEnds.size()));
  std::uint32_t start = firstVertex;
  for (std::uint32_t end : ringEnds) {
    PutWord(blob, end - start);
    PutBytes(blob, coordinates + start * vertexSize, (end - start) * vertexSize * sizeof(double));
    start = end;
  }
}

}  // namespace

const char* GeometryTypeName(GeometryType type) {
  switch (type) {
    case GeometryType::Point: return "POINT";
    case GeometryType::LineString: return "LINESTRING";
    case GeometryType::Polygon: return "POLYGON";
    case GeometryType::MultiPolygon: return "MULTIPOLYGON";
    case GeometryType::None: break;
  }
  return "";
}

bool EncodeGeometry(const Geometry& geometry, GeometryShape shape, std::int32_t srsId,
                    std::string& blob, double (&extent)[4]) {
  const std::size_t vertexSize = static_cast<std::size_t>(VertexSize(shape));
  const std::span<const double> values = geometry.coordinates;
  if (values.size() % vertexSize != 0) return false;
  const std::size_t vertices = values.size() / vertexSize;
  // The rings: one ring of every vertex where none are given.
  const std::uint32_t allVertices[1] = {static_cast<std::uint32_t>(vertices)};
  std::span<const std::uint32_t> ringEnds = geometry.ringEnds;
  if (ringEnds.empty() && vertices > 0) ringEnds = allVertices;
  const std::uint32_t allRings[1] = {static_cast<std::uint32_t>(ringEnds.size())};
  std::span<const std::uint32_t> polygonEnds = geometry.polygonEnds;
  if (polygonEnds.empty() && !ringEnds.empty()) polygonEnds = allRings;
  switch (shape.type) {
    case GeometryType::Point:
      if (vertices > 1) return false;
      [[fallthrough]];
    case GeometryType::LineString:
      if (!geometry.ringEnds.empty() || !geometry.polygonEnds.empty()) return false;
      break;
    case GeometryType::Polygon:
      if (!geometry.polygonEnds.empty() || !EndsMatch(ringEnds, vertices)) return false;
      break;
    case GeometryType::MultiPolygon:
      if (!EndsMatch(ringEnds, vertices) || !EndsMatch(polygonEnds, ringEnds.size())) return false;
      break;
    case GeometryType::None: return false;
  }

  const bool empty = vertices == 0;
  // The envelope: min X, max X, min Y, max Y, then min Z, max Z.
  double envelope[6] = {
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (std::size_t vertex = 0; vertex < vertices; ++vertex) {
    const double* v = values.data() + vertex * vertexSize;
    envelope[0] = std::min(envelope[0], v[0]);
    envelope[1] = std::max(envelope[1], v[0]);
    envelope[2] = std::min(envelope[2], v[1]);
    envelope[3] = std::max(envelope[3], v[1]);
    if (shape.hasZ) {
      envelope[4] = std::min(envelope[4], v[2]);
      envelope[5] = std::max(envelope[5], v[2]);
    }
  }
  std::size_t envelopeValues = 0;
  unsigned char flags = kLittleEndian;
  if (empty) {
    flags |= kEmptyFlag;
  } else if (shape.type != GeometryType::Point) {
    envelopeValues = shape.hasZ ? 6 : 4;
    flags |= shape.hasZ ? kEnvelopeXyz : kEnvelopeXy;
  }
  if (!empty) {
    extent[0] = std::min(extent[0], envelope[0]);
    extent[1] = std::max(extent[1], envelope[1]);
    extent[2] = std::min(extent[2], envelope[2]);
    extent[3] = std::max(extent[3], envelope[3]);
  }

  blob.clear();
  blob.reserve(kHeaderSize + envelopeValues * sizeof(double) + 32 + values.size_bytes() +
               (ringEnds.size() + polygonEnds.size()) * 9);
  const unsigned char header[4] = {'G', 'P', 0, flags};
  PutBytes(blob, header, sizeof header);
  PutBytes(blob, &srsId, sizeof srsId);
  PutBytes(blob, envelope, envelopeValues * sizeof(double));

  PutWkbStart(blob, shape.type, shape);
  switch (shape.type) {
    case GeometryType::Point:
      if (empty) {
        // An empty point has no vertex count in WKB: its coordinates are NaN.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t i = 0; i < vertexSize; ++i) PutBytes(blob, &nan, sizeof nan);
      } else {
        PutBytes(blob, values.data(), values.size_bytes());
      }
      break;
    case GeometryType::LineString:
      PutWord(blob, static_cast<std::uint32_t>(vertices));
      PutBytes(blob, values.data(), values.size_bytes());
      break;
    case GeometryType::Polygon: PutRings(blob, values.data(), vertexSize, ringEnds, 0); break;
    case GeometryType::MultiPolygon: {
      PutWord(blob, static_cast<std::uint32_t>(polygonEnds.size()));
      std::uint32_t firstRing = 0;
      for (std::uint32_t lastRing : polygonEnds) {
        PutWkbStart(blob, GeometryType::Polygon, shape);
        const std::uint32_t firstVertex = firstRing == 0 ? 0 : ringEnds[firstRing - 1];
        PutRings(blob, values.data(), vertexSize, ringEnds.subspan(firstRing, lastRing - firstRing),
                 firstVertex);
        firstRing = lastRing;
      }
      break;
    }
    case GeometryType::None: break;
  }
  return true;
}

bool BlobIsEmpty(std::span<const unsigned char> blob) {
  return blob.size() >= kHeaderSize && (blob[3] & kEmptyFlag) != 0;
}

bool BlobExtent(std::span<const unsigned char> blob, double (&extent)[4]) {
  if (blob.size() < kHeaderSize || BlobIsEmpty(blob)) return false;
  const unsigned envelopeKind = (blob[3] >> 1) & 0x07;
  if (envelopeKind != 0) {
    if (blob.size() < kHeaderSize + 4 * sizeof(double)) return false;
    std::memcpy(extent, blob.data() + kHeaderSize, 4 * sizeof(double));
    return true;
  }
  // No envelope: a point, whose X and Y follow the WKB's byte order and type.
  constexpr std::size_t kPointXy = kHeaderSize + 5;
  if (blob.size() < kPointXy + 2 * sizeof(double)) return false;
  double xy[2];
  std::memcpy(xy, blob.data() + kPointXy, sizeof xy);
  extent[0] = extent[1] = xy[0];
  extent[2] = extent[3] = xy[1];
  return true;
}

}  // namespace veltra::gpkg
