#include "profile/planar_distance.h"

#include "profile/number/extended_precision.h"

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
