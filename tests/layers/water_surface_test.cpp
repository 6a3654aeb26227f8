#include "layers/water_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltra {
namespace {

// A cut line of three legs: 10 east, 10 north, 10 east.
const std::vector<PlanPoint> kCutLine = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};

TEST(WaterSurfaceLine, ThePartOfTheCutLineBetweenTheExtentPointsAtTheElevation) {
  struct Case {
    const char* what;
    ExtentLine extent;
    std::vector<PlanPoint> vertices;
  } cases[] = {
      {"extents within the first and last legs", {5, 0, 15, 10},
       {{5, 0}, {10, 0}, {10, 10}, {15, 10}}},
      {"extents given right to left: still in the cut line's direction", {15, 10, 5, 0},
       {{5, 0}, {10, 0}, {10, 10}, {15, 10}}},
      {"an extent on a vertex: that vertex once", {10, 0, 20, 10}, {{10, 0}, {10, 10}, {20, 10}}},
      {"both extents on one leg", {10, 2, 10, 7}, {{10, 2}, {10, 7}}},
      // Extent points written with fewer digits than the cut line lie beside it: they stay the
      // ends as written, the cut line's vertices between where they fall on it in between.
      {"extents beside the cut line", {4.99, 0.01, 15.01, 9.99},
       {{4.99, 0.01}, {10, 0}, {10, 10}, {15.01, 9.99}}},
      {"extents beyond the cut line's ends", {-3, 0, 25, 10},
       {{-3, 0}, {0, 0}, {10, 0}, {10, 10}, {20, 10}, {25, 10}}},
  };
  std::vector<double> xyz;
  for (const Case& c : cases) {
    WaterSurfaceLine(kCutLine, &c.extent, 214.5, xyz);
    std::vector<double> expected;
    for (const PlanPoint& point : c.vertices) expected.insert(expected.end(), {point.x, point.y, 214.5});
    EXPECT_EQ(xyz, expected) << c.what;
  }
}

TEST(WaterSurfaceLine, TheWholeCutLineWithoutExtentsAndNothingWithoutACutLine) {
  std::vector<double> xyz = {1, 2, 3};  // cleared first
  WaterSurfaceLine(kCutLine, nullptr, -0.25, xyz);
  EXPECT_EQ(xyz, (std::vector<double>{0, 0, -0.25, 10, 0, -0.25, 10, 10, -0.25, 20, 10, -0.25}));
  const ExtentLine extent{0, 0, 1, 1};
  for (const std::vector<PlanPoint>& line : {std::vector<PlanPoint>{}, std::vector<PlanPoint>{{3, 4}}}) {
    WaterSurfaceLine(line, &extent, 1, xyz);
    EXPECT_TRUE(xyz.empty()) << line.size() << " vertices";
  }
}

}  // namespace
}  // namespace veltra
