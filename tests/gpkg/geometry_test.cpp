// The GeoPackage binary form of each geometry kind, byte by byte: the header (magic, version,
// flags with the envelope kind and the empty flag, srs_id), the envelope, the ISO WKB.
#include "gpkg/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace veltra::gpkg {
namespace {

// The bytes written in hex, blanks between them ignored.
std::string Bytes(std::string_view hex) {
  std::string bytes;
  // Holds the first digit of a pair until the second comes; -1 means none is waiting. Digits have
  // to come in pairs and in lower case, as those above 9 are counted from 'a': 7f gives 7 * 16 +
  // 15 = 127.
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int digit = c <= '9' ? c - '0' : c - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

// Little-endian doubles.
constexpr std::string_view k0 = "0000000000000000 ";
// 1.0 is 0x3FF0000000000000, so with the lowest byte first its f0 3f stand at the end. The other
// constants are built alike; in -1.0 the sign bit turns 3f into bf.
constexpr std::string_view k1 = "000000000000f03f ";
constexpr std::string_view k2 = "0000000000000040 ";
constexpr std::string_view k3 = "0000000000000840 ";
constexpr std::string_view kMinus1 = "000000000000f0bf ";
constexpr std::string_view kHalf = "000000000000e03f ";

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string hex;
  for (std::string_view part : parts) hex += part;
  return Bytes(hex);
}

struct Encoded {
  bool ok;
  std::string blob;
  double extent[4];
};

// The starting values show what EncodeGeometry does to its outputs: "unchanged" survives a
// refusal, and the infinities are an empty extent that the first vertex widens to itself. The
// extent runs min X, max X, min Y, max Y. The default srsId 32633 is 0x7F79, hence 797f0000 in the
// headers.
Encoded Encode(GeometryShape shape, const Geometry& geometry, std::int32_t srsId = 32633) {
  Encoded result{
      false,
      "unchanged",
      {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}};
  result.ok = EncodeGeometry(geometry, shape, srsId, result.blob, result.extent);
  return result;
}

// The expected blobs stand as the bytes run: header, envelope, WKB, one part to a line.
// clang-format off
TEST(GeometryBlob, PointHasNoEnvelope) {
  const double xy[] = {1, 0.5};
  const Encoded point = Encode({GeometryType::Point, false, false}, {false, xy, {}, {}});
  ASSERT_TRUE(point.ok);
  // GP, version 0, flags 01 (little-endian, no envelope), srs_id 32633; WKB point (type 1).
  EXPECT_EQ(point.blob, Join({"47 50 00 01 797f0000 ", "01 01000000 ", k1, kHalf}));
  EXPECT_EQ(point.extent[0], 1.0);
  EXPECT_EQ(point.extent[1], 1.0);
  EXPECT_EQ(point.extent[2], 0.5);
  EXPECT_EQ(point.extent[3], 0.5);
  double extent[4];
  // With no envelope in the blob, the extent has to come from the WKB coordinates behind the
  // header.
  ASSERT_TRUE(BlobExtent({reinterpret_cast<const unsigned char*>(point.blob.data()),
                          point.blob.size()},
                         extent));
  EXPECT_EQ(extent[0], 1.0);
  EXPECT_EQ(extent[3], 0.5);
}

// 1001 is 0x3E9, written e9 03 00 00; the srs_id -1 is ffffffff in two's complement.
TEST(GeometryBlob, PointZIsIsoType1001) {
  const double xyz[] = {2, -1, 3};
  const Encoded point = Encode({GeometryType::Point, true, false}, {false, xyz, {}, {}}, -1);
  ASSERT_TRUE(point.ok);
  EXPECT_EQ(point.blob, Join({"47 50 00 01 ffffffff ", "01 e9030000 ", k2, kMinus1, k3}));
}

TEST(GeometryBlob, LineStringZHasAnXyzEnvelope) {
  // Two vertices of three values, (0, 0, 1) and (2, -1, 3): X runs from 0 to 2, Y from -1 to 0, Z
  // from 1 to 3.
  const double vertices[] = {0, 0, 1, 2, -1, 3};
  const Encoded line = Encode({GeometryType::LineString, true, false}, {false, vertices, {}, {}});
  ASSERT_TRUE(line.ok);
  // Flags 05: little-endian, envelope min X, max X, min Y, max Y, min Z, max Z; WKB type 1002.
  EXPECT_EQ(line.blob, Join({"47 50 00 05 797f0000 ", k0, k2, kMinus1, k0, k1, k3,
                             "01 ea030000 02000000 ", k0, k0, k1, k2, kMinus1, k3}));
}

// The fourth value of each vertex is M, here 2 and 0. It is written with the vertices but has no
// part in the envelope, so the flags stay 05 as for a line without M.
TEST(GeometryBlob, LineStringZmIsIsoType3002WithAnXyzEnvelope) {
  const double vertices[] = {0, 0, 1, 2, 2, -1, 3, 0};
  const Encoded line = Encode({GeometryType::LineString, true, true}, {false, vertices, {}, {}});
  ASSERT_TRUE(line.ok);
  EXPECT_EQ(line.blob, Join({"47 50 00 05 797f0000 ", k0, k2, kMinus1, k0, k1, k3,
                             "01 ba0b0000 02000000 ", k0, k0, k1, k2, k2, kMinus1, k3, k0}));
}

// No ring ends are given, so all the vertices make one ring: eight values, two to a vertex, are
// the four counted.
TEST(GeometryBlob, PolygonOfOneRing) {
  const double ring[] = {0, 0, 1, 0, 0, 1, 0, 0};
  const Encoded polygon = Encode({GeometryType::Polygon, false, false}, {false, ring, {}, {}});
  ASSERT_TRUE(polygon.ok);
  // Flags 03: little-endian, envelope min X, max X, min Y, max Y; one ring of four vertices.
  EXPECT_EQ(polygon.blob, Join({"47 50 00 03 797f0000 ", k0, k1, k0, k1,
                                "01 03000000 01000000 04000000 ", k0, k0, k1, k0, k0, k1, k0, k0}));
}

TEST(GeometryBlob, MultiPolygonOfTwoPolygonsTheFirstWithAHole) {
  // Polygon 1: an outer ring and a hole; polygon 2: one ring. Each ring of four vertices.
  const double vertices[] = {0, 0, 3, 0, 0, 3, 0, 0,   //
                             1, 1, 2, 1, 1, 2, 1, 1,   //
                             -1, -1, 0, -1, -1, 0, -1, -1};
  // Ends are running totals, not lengths. These count vertices, so the rings are vertices 0 to 3,
  // 4 to 7 and 8 to 11; polygonEnds counts rings the same way, giving the first polygon two rings
  // and the second one.
  const std::uint32_t ringEnds[] = {4, 8, 12};
  const std::uint32_t polygonEnds[] = {2, 3};
  const Encoded multi = Encode({GeometryType::MultiPolygon, false, false},
                               {false, vertices, ringEnds, polygonEnds});
  ASSERT_TRUE(multi.ok);
  EXPECT_EQ(multi.blob,
            Join({"47 50 00 03 797f0000 ", kMinus1, k3, kMinus1, k3, "01 06000000 02000000 ",
                  "01 03000000 02000000 ", "04000000 ", k0, k0, k3, k0, k0, k3, k0, k0,
                  "04000000 ", k1, k1, k2, k1, k1, k2, k1, k1,  //
                  "01 03000000 01000000 ", "04000000 ", kMinus1, kMinus1, k0, kMinus1, kMinus1,
                  k0, kMinus1, kMinus1}));
  // The minimum comes from the second polygon and the maximum from the first, so the extent has to
  // span both.
  EXPECT_EQ(multi.extent[0], -1.0);
  EXPECT_EQ(multi.extent[1], 3.0);
}

TEST(GeometryBlob, EmptyGeometriesHaveTheEmptyFlagAndNoEnvelope) {
  const Encoded line = Encode({GeometryType::LineString, false, false}, {false, {}, {}, {}});
  ASSERT_TRUE(line.ok);
  // Flags 11 are the empty flag, hex 10, with the little-endian bit; the vertex count at the end
  // is 0.
  EXPECT_EQ(line.blob, Bytes("47 50 00 11 797f0000 01 02000000 00000000"));
  EXPECT_TRUE(BlobIsEmpty(
      {reinterpret_cast<const unsigned char*>(line.blob.data()), line.blob.size()}));
  EXPECT_EQ(line.extent[0], std::numeric_limits<double>::infinity());  // no vertex: unchanged

  // An empty point has no count in WKB: its coordinates are NaN.
  const Encoded point = Encode({GeometryType::Point, false, false}, {false, {}, {}, {}});
  ASSERT_TRUE(point.ok);
  ASSERT_EQ(point.blob.size(), 8u + 5u + 16u);
  EXPECT_EQ(point.blob.substr(0, 13), Bytes("47 50 00 11 797f0000 01 01000000"));
  double x;
  // X starts after the header of 8 bytes, the byte order of 1 and the type of 4. It is copied out
  // because offset 13 is not aligned for a double, and tested with isnan because many bit patterns
  // are NaN.
  std::memcpy(&x, point.blob.data() + 13, sizeof x);
  EXPECT_TRUE(std::isnan(x));
}

// clang-format on

TEST(GeometryBlob, CoordinatesThatDoNotMakeTheShapeAreRefused) {
  const double five[] = {0, 0, 1, 1, 2};
  const double four[] = {0, 0, 1, 1};
  const double eight[] = {0, 0, 1, 0, 0, 1, 0, 0};
  const std::uint32_t endsShort[] = {3};
  // The last end, 4, fits the four vertices of eight values, so the step back from 3 to 2 is what
  // gets this refused.
  const std::uint32_t endsBackwards[] = {3, 2, 4};
  const std::uint32_t onePolygon[] = {1};
  // Without ring ends there is one ring, so a polygon ending at ring 2 asks for more than there
  // are.
  const std::uint32_t tooManyRings[] = {2};
  struct Case {
    const char* what;
    GeometryShape shape;
    Geometry geometry;
  } cases[] = {
      {"not a whole number of 2D vertices",
       {GeometryType::LineString, false, false},
       {false, five, {}, {}}},
      {"not a whole number of 3D vertices",
       {GeometryType::LineString, true, false},
       {false, four, {}, {}}},
      {"two vertices for a point", {GeometryType::Point, false, false}, {false, four, {}, {}}},
      {"ring ends short of the vertices",
       {GeometryType::Polygon, false, false},
       {false, eight, endsShort, {}}},
      {"ring ends going back",
       {GeometryType::MultiPolygon, false, false},
       {false, eight, endsBackwards, {}}},
      {"polygon ends for a polygon",
       {GeometryType::Polygon, false, false},
       {false, eight, {}, onePolygon}},
      {"more rings than there are",
       {GeometryType::MultiPolygon, false, false},
       {false, eight, {}, tooManyRings}},
      {"ring ends for a line",
       {GeometryType::LineString, false, false},
       {false, eight, endsShort, {}}},
  };
  for (const Case& c : cases) {
    const Encoded refused = Encode(c.shape, c.geometry);
    EXPECT_FALSE(refused.ok) << c.what;
    EXPECT_EQ(refused.blob, "unchanged") << c.what;
  }
}

}  // namespace
}  // namespace veltra::gpkg
