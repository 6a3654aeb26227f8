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

// Where the encoder puts the bytes: a whole blob, a count of them, or pieces handed on.
struct StringOut {
  static constexpr bool kCounting = false;
  std::string& blob;
  bool Begin(std::size_t total) {
    blob.clear();
    blob.reserve(total);
    return true;
  }
  void Put(const void* data, std::size_t size) {
    blob.append(static_cast<const char*>(data), size);
  }
  bool End() { return true; }
};

struct CountOut {
  static constexpr bool kCounting = true;
  std::size_t count = 0;
  bool Begin(std::size_t) { return true; }
  void Put(const void*, std::size_t size) { count += size; }
  bool End() { return true; }
};

struct PieceOut {
  static constexpr bool kCounting = false;
  std::string& scratch;
  std::size_t pieceBytes;
  PieceWriter write;
  void* context;
  std::size_t offset = 0;  // of the scratch's first byte in the blob
  bool ok = true;
  bool Begin(std::size_t) {
    scratch.clear();
    scratch.reserve(pieceBytes);
    return true;
  }
  void Flush() {
    if (ok && !scratch.empty()) ok = write(context, offset, scratch.data(), scratch.size());
    offset += scratch.size();
    scratch.clear();
  }
  void Put(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const std::size_t take = std::min(size, pieceBytes - scratch.size());
      scratch.append(bytes, take);
      bytes += take;
      size -= take;
      if (scratch.size() == pieceBytes) Flush();
    }
  }
  bool End() {
    Flush();
    return ok;
  }
};

template <typename Out>
void PutWord(Out& out, std::uint32_t word) { out.Put(&word, sizeof word); }
template <typename Out>
void PutWkbStart(Out& out, GeometryType type, GeometryShape shape) {
  const char order = static_cast<char>(kLittleEndian);
  out.Put(&order, 1);
  PutWord(out, WkbType(type, shape));
}

// `count` vertices from `first` on, the first `vertexSize` of the `stride` values of each.
template <typename Out>
void PutVertices(Out& out, const double* coordinates, std::size_t first, std::size_t count,
                 std::size_t vertexSize, std::size_t stride) {
  if (stride == vertexSize || Out::kCounting) {
    out.Put(coordinates + first * stride, count * vertexSize * sizeof(double));
    return;
  }
  for (std::size_t i = first; i < first + count; ++i)
    out.Put(coordinates + i * stride, vertexSize * sizeof(double));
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
template <typename Out>
void PutRings(Out& out, const double* coordinates, std::size_t vertexSize, std::size_t stride,
              std::span<const std::uint32_t> ringEnds, std::uint32_t firstVertex) {
  PutWord(out, static_cast<std::uint32_t>(ringEnds.size()));
  std::uint32_t start = firstVertex;
  for (std::uint32_t end : ringEnds) {
    PutWord(out, end - start);
    PutVertices(out, coordinates, start, end - start, vertexSize, stride);
    start = end;
  }
}

// The binary form of `geometry` into `out` (Begin with its size, the bytes, End); false, with
// nothing put and `extent` unchanged, where the geometry does not fit the shape.
template <typename Out>
bool Encode(const Geometry& geometry, GeometryShape shape, std::int32_t srsId, Out& out,
            double (&extent)[4]) {
  const std::size_t vertexSize = static_cast<std::size_t>(VertexSize(shape));
  const std::size_t stride = geometry.stride > vertexSize ? geometry.stride : vertexSize;
  const std::span<const double> values = geometry.coordinates;
  if (values.size() % stride != 0) return false;
  const std::size_t vertices = values.size() / stride;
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
  if (!Out::kCounting) {
    for (std::size_t vertex = 0; vertex < vertices; ++vertex) {
      const double* v = values.data() + vertex * stride;
      envelope[0] = std::min(envelope[0], v[0]);
      envelope[1] = std::max(envelope[1], v[0]);
      envelope[2] = std::min(envelope[2], v[1]);
      envelope[3] = std::max(envelope[3], v[1]);
      if (shape.hasZ) {
        envelope[4] = std::min(envelope[4], v[2]);
        envelope[5] = std::max(envelope[5], v[2]);
      }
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
  if (!empty && !Out::kCounting) {
    extent[0] = std::min(extent[0], envelope[0]);
    extent[1] = std::max(extent[1], envelope[1]);
    extent[2] = std::min(extent[2], envelope[2]);
    extent[3] = std::max(extent[3], envelope[3]);
  }

  if (!out.Begin(kHeaderSize + envelopeValues * sizeof(double) + 32 +
                 vertices * vertexSize * sizeof(double) +
                 (ringEnds.size() + polygonEnds.size()) * 9))
    return false;
  const unsigned char header[4] = {'G', 'P', 0, flags};
  out.Put(header, sizeof header);
  out.Put(&srsId, sizeof srsId);
  out.Put(envelope, envelopeValues * sizeof(double));

  PutWkbStart(out, shape.type, shape);
  switch (shape.type) {
    case GeometryType::Point:
      if (empty) {
        // An empty point has no vertex count in WKB: its coordinates are NaN.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t i = 0; i < vertexSize; ++i) out.Put(&nan, sizeof nan);
      } else {
        PutVertices(out, values.data(), 0, 1, vertexSize, stride);
      }
      break;
    case GeometryType::LineString:
      PutWord(out, static_cast<std::uint32_t>(vertices));
      PutVertices(out, values.data(), 0, vertices, vertexSize, stride);
      break;
    case GeometryType::Polygon:
      PutRings(out, values.data(), vertexSize, stride, ringEnds, 0);
      break;
    case GeometryType::MultiPolygon: {
      PutWord(out, static_cast<std::uint32_t>(polygonEnds.size()));
      std::uint32_t firstRing = 0;
      for (std::uint32_t lastRing : polygonEnds) {
        PutWkbStart(out, GeometryType::Polygon, shape);
        const std::uint32_t firstVertex = firstRing == 0 ? 0 : ringEnds[firstRing - 1];
        PutRings(out, values.data(), vertexSize, stride,
                 ringEnds.subspan(firstRing, lastRing - firstRing), firstVertex);
        firstRing = lastRing;
      }
      break;
    }
    case GeometryType::None: break;
  }
  return out.End();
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
  StringOut out{blob};
  return Encode(geometry, shape, srsId, out, extent);
}

std::size_t EncodedSize(const Geometry& geometry, GeometryShape shape) {
  CountOut out;
  double extent[4] = {0, 0, 0, 0};
  return Encode(geometry, shape, 0, out, extent) ? out.count : 0;
}

bool EncodeGeometryInPieces(const Geometry& geometry, GeometryShape shape, std::int32_t srsId,
                            double (&extent)[4], std::string& scratch, std::size_t pieceBytes,
                            PieceWriter write, void* context) {
  PieceOut out{scratch, pieceBytes > 0 ? pieceBytes : 1, write, context};
  return Encode(geometry, shape, srsId, out, extent);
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
