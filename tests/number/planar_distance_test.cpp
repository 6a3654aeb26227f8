#include "number/planar_distance.h"

#include "number/extended_precision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace veltra {
namespace {

TEST(PlanarDistance, PlainCases) {
  EXPECT_EQ(PlanarDistance(3, 4, 0, 0), 5.0);
  // Worked out with exact rationals rounded to 64 bits at each step, then to 53.
  EXPECT_EQ(PlanarDistance(512353.17, 4123466.7, 512345.67, 4123456.7), 0x1.9p+3);
  EXPECT_EQ(PlanarDistance(7, 7, 7, 7), 0.0);
}

TEST(PlanarDistance, SquaresBeyondTheDoubleRangeStayFinite) {
  // dx² = 1e400 overflows a double but not the 64-bit-significand type of the computation.
  EXPECT_EQ(PlanarDistance(1e200, 0, 0, 0), 1e200);
  EXPECT_TRUE(std::isfinite(PlanarDistance(1e300, 1e300, -1e300, -1e300)));
  // Beyond the double range the caller sees an infinity and stops the run.
  EXPECT_TRUE(std::isinf(PlanarDistance(1.7e308, 1.7e308, -1.7e308, -1.7e308)));
}

TEST(PlanarDistance, StationSumIsRoundedOnceFromSixtyFourBits) {
  // 2^53 + 1 + 1: in double steps each addition of 1 is lost to ties-to-even; summed at 64 bits
  // and rounded once when stored, the Station is 2^53 + 2.
  double station = 0x1p53;
  station = AdvanceStation(station, 1.0);
  EXPECT_EQ(station, 0x1p53);  // one step: 2^53 + 1 ties to even
  EXPECT_EQ(AdvanceStation(0x1p53 + 2, 1.0), 0x1p53 + 4);  // 2^53 + 3 ties up to even
}

// Rows found by a random search over coordinates and worked out with exact rational arithmetic
// (Python's fractions): the differences, the squares, their sum and the root each rounded to a
// 64-bit significand, nearest, ties to even, and the root then to a double. Forming any one of
// those steps in double instead changes the result of at least one row, as noted.
TEST(PlanarDistance, EveryStepIsRoundedToSixtyFourBits) {
  struct Row {
    double currentX, currentY, previousX, previousY, distance;
  };
  const Row kRows[] = {
      // Neighbouring points: dx² in double, dy² in double, the sum or the root in double
      // (plain double arithmetic gives 0x1.1c433244def13p+5).
      {-0x1.618bc72dba151p+20, 0x1.531c7f4bdd656p+21, -0x1.618d9e2f90010p+20,
       0x1.531be019ce076p+21, 0x1.1c433244def12p+5},
      // Neighbouring points of a UTM grid: dy² in double.
      {0x1.4f0728dfbeb9dp+21, 0x1.3e278eb033441p+20, 0x1.4f0669a5e353fp+21,
       0x1.3e24949d49518p+20, 0x1.aa54427af3134p+5},
      // X across zero, dx not exact in double: dx or dx² in double.
      {0x1.15f845c15336ep+21, 0x1.5427e5851eb85p+21, -0x1.e440c6bec057bp+0,
       0x1.22b33d1eb851fp+20, 0x1.536f8ddfe79f1p+21},
      // Y from near zero, dy not exact in double: dy, the sum or the root in double.
      {-0x1.0048d89a53792p-3, 0x1.da209d916872bp+19, -0x1.5e845379c09ddp-8,
       -0x1.f65141cc05557p+1, 0x1.da211b25b8e9bp+19},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(PlanarDistance(row.currentX, row.currentY, row.previousX, row.previousY),
              row.distance)
        << std::hexfloat << row.currentX << " " << row.currentY << " from " << row.previousX
        << " " << row.previousY;
  }
}

// Found and worked out the same way: station + distance rounded to 64 bits, then to double.
// Summed in double, each row ends one unit off in the last place.
TEST(PlanarDistance, StationSumIsRoundedTwice) {
  struct Row {
    double station, distance, advanced;
  };
  const Row kRows[] = {
      {0x1.5d90e42de434fp+16, 0x1.7c6383804c006p+1, 0x1.5d93dcf4eb358p+16},
      {0x1.e934b8d6cd250p+14, 0x1.510af087dffd1p-4, 0x1.e9350d1989470p+14},
      {0x1p+53, 0x1.0000000001p+0, 0x1p+53},  // 2^53 + 1 in 64 bits, a tie in double: to even
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(AdvanceStation(row.station, row.distance), row.advanced)
        << std::hexfloat << row.station << " + " << row.distance;
  }
}

#if !defined(VELTRA_EXTENDED_SOFTWARE)
TEST(ExtendedPrecision, ControlWordIsRestoredToSixtyFourBits) {
  // Windows may start a process at 53 bits; the start-up setting must undo that.
  const unsigned short doublePrecision = 0x027F;
  __asm__ volatile("fldcw %0" : : "m"(doublePrecision));
  SetExtendedPrecision();
  EXPECT_EQ(ExtendedControlWord() & 0x0F00u, 0x0300u);  // 64-bit precision, round to nearest
  volatile long double one = 1;
  volatile long double tiny = 0x1p-60L;
  EXPECT_NE((one + tiny) - one, 0.0L);
}
#endif

}  // namespace
}  // namespace veltra
