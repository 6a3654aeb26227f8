/*
 * Runs a table of station texts through RiverStation, each expecting a double or nullopt.
 */
#include "layers/river_station.h"

#include <gtest/gtest.h>

#include <optional>

namespace veltra {
namespace {

TEST(RiverStation, TheStationsNumberWithoutItsStarAndNothingForATextThatIsNoNumber) {
  // At most one star, directly after the number, is accepted; "1e999" overflows a double and gives
  // nullopt.
  struct Case {
    const char* station;
    std::optional<double> number;
  } cases[] = {
      {"1050.5", 1050.5},   {"1050.5*", 1050.5}, {"0", 0.0},         {"-3.25", -3.25},
      {"1.5E3", 1500.0},    {".5", 0.5},         {"10.", 10.0},      {"0.1", 0x1.999999999999ap-4},
      {"12+50", std::nullopt}, {"upstream", std::nullopt}, {"", std::nullopt},
      {"*", std::nullopt},  {"5**", std::nullopt}, {"5 *", std::nullopt}, {"1e999", std::nullopt},
  };
  // Equality is exact, so "0.1" must give the nearest double, spelled in hex above.
  for (const Case& c : cases) EXPECT_EQ(RiverStation(c.station), c.number) << c.station;
}

}  // namespace
}  // namespace veltra
