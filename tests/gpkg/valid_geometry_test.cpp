// Polygons checked and made valid by GEOS: valid ones left as given, a self-intersecting one made
// valid with its area kept (the bow-tie's two triangles), one without an area told as such, and
// the parts of a multipolygon that overlap or touch along a line united. Areas are measured here
// with the shoelace formula on the result's own vertex lists.
#include "gpkg/valid_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace veltra::gpkg {
namespace {

// The area of a ring of vertices [first, end).
double RingArea(const std::vector<double>& xy, std::uint32_t first, std::uint32_t end) {
  double twice = 0;
  for (std::uint32_t i = first; i + 1 < end; ++i)
    twice += xy[2 * i] * xy[2 * i + 3] - xy[2 * i + 2] * xy[2 * i + 1];
  return std::fabs(twice) / 2;
}

// The area of the repaired MULTIPOLYGON: each polygon's outer ring less its holes; every ring
// must be closed.
double ResultArea(const GeometryRepair& repair) {
  double area = 0;
  std::uint32_t ring = 0, vertex = 0;
  for (const std::uint32_t polygonEnd : repair.polygonEnds) {
    for (bool outer = true; ring < polygonEnd; ++ring, outer = false) {
      const std::uint32_t end = repair.ringEnds[ring];
      EXPECT_EQ(repair.coordinates[2 * vertex], repair.coordinates[2 * end - 2]);
      EXPECT_EQ(repair.coordinates[2 * vertex + 1], repair.coordinates[2 * end - 1]);
      area += (outer ? 1 : -1) * RingArea(repair.coordinates, vertex, end);
      vertex = end;
    }
  }
  EXPECT_EQ(2 * std::size_t{vertex}, repair.coordinates.size());
  return area;
}

const std::vector<double> kSquare = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
const std::vector<double> kBowTie = {0, 0, 2, 2, 2, 0, 0, 2, 0, 0};

TEST(HasDistinctVertices, CountsVerticesThatDifferInXOrY) {
  const struct {
    std::vector<double> coordinates;
    int vertexSize, count;
    bool expected;
  } cases[] = {
      {{}, 2, 2, false},
      {{1, 1}, 2, 2, false},
      {{1, 1, 1, 1, 1, 1}, 2, 2, false},
      {{1, 1, 1, 2}, 2, 2, true},
      {{1, 1, 5, 1, 1, 7}, 3, 2, false},  // the same X and Y, a Z apart: one vertex in plan
      {{1, 1, 2, 2, 1, 1}, 2, 3, false},  // a closed ring of two vertices
      {{1, 1, 2, 2, 1, 1, 2, 2, 3, 3}, 2, 3, true},
      {{0, 0, 0, -0.0}, 2, 2, false},     // -0 is 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasDistinctVertices(c.coordinates, c.vertexSize, c.count), c.expected)
        << c.coordinates.size() << " values, " << c.count;
  }
}

TEST(CheckPolygon, MakesValidOnlyWhatIsNotAndKeepsItsArea) {
  const struct {
    const char* name;
    std::vector<double> ring;
    PolygonCheck check;
    std::size_t polygons;
    double area;
    std::string reason;
  } cases[] = {
      {"square", kSquare, PolygonCheck::Valid, 0, 0, ""},
      {"bow-tie", kBowTie, PolygonCheck::Repaired, 2, 2, "Self-intersection at 1 1"},
      {"spike back to a vertex", {0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 5, 5, 0, 0},
       PolygonCheck::Repaired, 1, 100, "Ring Self-intersection at 0 0"},
      {"two distinct vertices", {1, 1, 2, 2, 1, 1}, PolygonCheck::NoArea, 0, 0, ""},
      {"one vertex", {1, 1, 1, 1, 1, 1, 1, 1}, PolygonCheck::NoArea, 0, 0, ""},
      {"every vertex on a line", {0, 0, 1, 1, 2, 2, 0, 0}, PolygonCheck::NoArea, 0, 0,
       "Self-intersection at 1 1"},
  };
  GeometryRepair repair;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CheckPolygon(repair, c.ring, {}), c.check);
    EXPECT_EQ(repair.reason, c.reason);
    if (c.check != PolygonCheck::Repaired) continue;
    EXPECT_EQ(repair.polygonEnds.size(), c.polygons);
    EXPECT_DOUBLE_EQ(ResultArea(repair), c.area);
    // What the repair gives is valid itself.
    std::vector<PartRepair> parts;
    bool united = true;
    const std::vector<double> result = repair.coordinates;
    const std::vector<std::uint32_t> rings = repair.ringEnds, polygons = repair.polygonEnds;
    EXPECT_EQ(CheckMultiPolygon(repair, result, rings, polygons, parts, united), PolygonCheck::Valid);
  }
}

TEST(CheckPolygon, TakesHolesAsRings) {
  const std::vector<double> withHole = {0, 0, 4, 0, 4, 4, 0, 4, 0, 0,  // outer
                                        1, 1, 1, 2, 2, 2, 2, 1, 1, 1};  // hole
  const std::vector<std::uint32_t> rings = {5, 10};
  GeometryRepair repair;
  EXPECT_EQ(CheckPolygon(repair, withHole, rings), PolygonCheck::Valid);
  // The same hole reaching outside the outer ring.
  std::vector<double> outside = withHole;
  outside[12] = outside[14] = 5;  // the hole's X of 2 becomes 5
  ASSERT_EQ(CheckPolygon(repair, outside, rings), PolygonCheck::Repaired);
  EXPECT_NE(repair.reason.find("at"), std::string::npos);
}

TEST(CheckMultiPolygon, RepairsPartsAndUnitesThoseThatOverlap) {
  const std::vector<double> squareAt3 = {3, 0, 4, 0, 4, 1, 3, 1, 3, 0};
  const auto join = [](std::vector<std::vector<double>> parts) {
    std::vector<double> coordinates;
    std::vector<std::uint32_t> rings, polygons;
    for (const std::vector<double>& part : parts) {
      coordinates.insert(coordinates.end(), part.begin(), part.end());
      rings.push_back(static_cast<std::uint32_t>(coordinates.size() / 2));
      polygons.push_back(static_cast<std::uint32_t>(rings.size()));
    }
    return std::make_tuple(coordinates, rings, polygons);
  };
  const struct {
    const char* name;
    std::vector<std::vector<double>> parts;
    PolygonCheck check;
    bool united;
    std::vector<std::pair<std::size_t, PolygonCheck>> repairedParts;
    std::size_t polygons;
    double area;
  } cases[] = {
      {"apart", {kSquare, squareAt3}, PolygonCheck::Valid, false, {}, 0, 0},
      {"overlapping", {{0, 0, 2, 0, 2, 2, 0, 2, 0, 0}, {1, 1, 3, 1, 3, 3, 1, 3, 1, 1}},
       PolygonCheck::Repaired, true, {}, 1, 7},
      {"sharing an edge", {kSquare, {1, 0, 2, 0, 2, 1, 1, 1, 1, 0}}, PolygonCheck::Repaired, true,
       {}, 1, 2},
      {"a bow-tie beside a square", {kBowTie, squareAt3}, PolygonCheck::Repaired, false,
       {{0, PolygonCheck::Repaired}}, 3, 3},
      {"a part of two vertices", {kSquare, {5, 5, 6, 6, 5, 5}}, PolygonCheck::Repaired, false,
       {{1, PolygonCheck::NoArea}}, 1, 1},
      {"no part with an area", {{5, 5, 6, 6, 5, 5}, {0, 0, 1, 1, 2, 2, 0, 0}}, PolygonCheck::NoArea,
       false, {{0, PolygonCheck::NoArea}, {1, PolygonCheck::NoArea}}, 0, 0},
  };
  GeometryRepair repair;
  std::vector<PartRepair> parts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [coordinates, rings, polygons] = join(c.parts);
    bool united = false;
    ASSERT_EQ(CheckMultiPolygon(repair, coordinates, rings, polygons, parts, united), c.check);
    EXPECT_EQ(united, c.united);
    ASSERT_EQ(parts.size(), c.repairedParts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
      EXPECT_EQ(parts[k].part, c.repairedParts[k].first);
      EXPECT_EQ(parts[k].check, c.repairedParts[k].second);
    }
    if (c.check != PolygonCheck::Repaired) continue;
    EXPECT_EQ(repair.polygonEnds.size(), c.polygons);
    EXPECT_DOUBLE_EQ(ResultArea(repair), c.area);
  }
}

TEST(CheckMultiPolygon, KeepsTheVerticesOfValidPartsAsGiven) {
  // A part without an area left out: the other part's vertices are the doubles given.
  const std::vector<double> coordinates = {0.1, 0.2, 1.3, 0.2, 1.3, 1.7, 0.1, 0.2,
                                           9, 9, 9, 9, 9, 9};
  const std::vector<std::uint32_t> rings = {4, 7}, polygons = {1, 2};
  GeometryRepair repair;
  std::vector<PartRepair> parts;
  bool united = false;
  ASSERT_EQ(CheckMultiPolygon(repair, coordinates, rings, polygons, parts, united),
            PolygonCheck::Repaired);
  EXPECT_EQ(repair.coordinates, std::vector<double>(coordinates.begin(), coordinates.begin() + 8));
  EXPECT_EQ(repair.ringEnds, std::vector<std::uint32_t>{4});
}

// With the caller's vertices given back during the check, each case comes out as without, the
// vertices given back once; a valid polygon or multipolygon comes back from the engine's copy as
// the doubles given, a hole and the parts' order kept.
TEST(CheckPolygon, GivesBackTheVerticesAndHandsBackAValidOneAsGiven) {
  struct Case {
    const char* what;
    std::vector<double> coordinates;
    std::vector<std::uint32_t> rings, polygons;  // no polygons: CheckPolygon
    PolygonCheck check;
  };
  const Case cases[] = {
      {"a square with a hole",
       {0.1, 0.2, 10.3, 0.2, 10.3, 10.7, 0.1, 10.7, 0.1, 0.2, 2, 2, 3, 2, 3, 3, 2, 2},
       {5, 9}, {}, PolygonCheck::Valid},
      {"a bow-tie", {0, 0, 2, 2, 2, 0, 0, 2, 0, 0}, {}, {}, PolygonCheck::Repaired},
      {"two parts apart",
       {0, 0, 1, 0, 1, 1, 0, 0, 5.5, 5, 6, 5, 6, 6.25, 5.5, 5},
       {4, 8}, {1, 2}, PolygonCheck::Valid},
      {"two parts that overlap",
       {0, 0, 2, 0, 2, 2, 0, 2, 0, 0, 1, 1, 3, 1, 3, 3, 1, 3, 1, 1},
       {5, 10}, {1, 2}, PolygonCheck::Repaired},
  };
  for (const Case& c : cases) {
    std::vector<double> given = c.coordinates;
    int released = 0;
    struct Back {
      std::vector<double>* given;
      int* released;
    } back{&given, &released};
    const GivenBack givenBack{[](void* context) {
                                Back& b = *static_cast<Back*>(context);
                                std::vector<double>().swap(*b.given);
                                ++*b.released;
                              },
                              &back};
    GeometryRepair plain, repair;
    std::vector<PartRepair> plainParts, parts;
    bool plainUnited = false, united = false;
    const bool multi = !c.polygons.empty();
    const PolygonCheck expected =
        multi ? CheckMultiPolygon(plain, c.coordinates, c.rings, c.polygons, plainParts,
                                  plainUnited)
              : CheckPolygon(plain, c.coordinates, c.rings);
    const PolygonCheck check =
        multi ? CheckMultiPolygon(repair, given, c.rings, c.polygons, parts, united, givenBack)
              : CheckPolygon(repair, given, c.rings, givenBack);
    EXPECT_EQ(expected, c.check) << c.what;
    EXPECT_EQ(check, c.check) << c.what;
    EXPECT_EQ(released, 1) << c.what;
    EXPECT_TRUE(given.empty()) << c.what;
    if (check == PolygonCheck::Valid) {
      EXPECT_EQ(repair.coordinates, c.coordinates) << c.what;
      EXPECT_EQ(repair.ringEnds, c.rings) << c.what;
      EXPECT_EQ(repair.polygonEnds,
                multi ? c.polygons : std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.rings.size())})
          << c.what;
    } else {
      EXPECT_EQ(repair.coordinates, plain.coordinates) << c.what;
      EXPECT_EQ(repair.ringEnds, plain.ringEnds) << c.what;
      EXPECT_EQ(repair.polygonEnds, plain.polygonEnds) << c.what;
      EXPECT_EQ(united, plainUnited) << c.what;
    }
  }
}

}  // namespace
}  // namespace veltra::gpkg
