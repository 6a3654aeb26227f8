#include "layers/export_layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra {
namespace {

using export_layers_detail::PointAlong;
using export_layers_detail::WseColumnNames;

TEST(WseColumnNames, RunsOfOtherBytesBecomeOneUnderscoreAndCollisionsAreNumbered) {
  EXPECT_EQ(WseColumnNames({"PF 1", "10 yr", "10-yr", "100 yr (peak)", "15Mar2004 0600", "10_yr",
                            "Hochwasser \xC3\xA4", ""}),
            (std::vector<std::string>{"wse_PF_1", "wse_10_yr", "wse_10_yr_2", "wse_100_yr_peak_",
                                      "wse_15Mar2004_0600", "wse_10_yr_3", "wse_Hochwasser_",
                                      "wse_"}));
}

TEST(PointAlong, MeasuresTheFractionAlongThePlanLengthFromTheFirstVertex) {
  // Two legs of 30 and 10: a quarter of 40 lies on the first, three quarters on the second.
  const std::vector<PlanPoint> line = {{0, 0}, {30, 0}, {30, 10}};
  struct Case {
    double fraction;
    double x, y;
  };
  const Case cases[] = {{0, 0, 0},      {0.25, 10, 0},  {0.75, 30, 0},
                        {0.875, 30, 5}, {1, 30, 10},    {-0.5, 0, 0},
                        {1.5, 30, 10}};
  for (const Case& c : cases) {
    const PlanPoint at = PointAlong(line, c.fraction);
    EXPECT_EQ(at.x, c.x) << c.fraction;
    EXPECT_EQ(at.y, c.y) << c.fraction;
  }
  EXPECT_EQ(PointAlong({{5, 6}}, 0.5).x, 5);  // one vertex: that vertex
}

}  // namespace
}  // namespace veltra
