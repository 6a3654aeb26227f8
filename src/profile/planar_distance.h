// PlanarDistance: the plan distance between two points, with the 64-bit-significand arithmetic
// the Station depends on: dx, dx², dy, dy², their sum and its square root are each rounded to
// 64 bits (long double), and only the root is rounded to a double. Plain double arithmetic can
// differ in the last bit, and over a long section in the last written decimal.
//
// Both are inline: the writing pass calls them once per point, and out of line the x87 values
// would make a round trip through memory at each call.
#pragma once

#include <cmath>

#include "profile/number/extended_precision.h"

namespace veltra {

// May be infinite when the points lie beyond the range of a double apart; the caller checks.
inline double PlanarDistance(double currentX, double currentY, double previousX,
                             double previousY) {
  const long double dx = static_cast<long double>(currentX) - previousX;
  const long double dy = static_cast<long double>(currentY) - previousY;
  const long double dx2 = dx * dx;
  const long double dy2 = dy * dy;
  const long double sum = dx2 + dy2;
  return static_cast<double>(std::sqrt(sum));
}

// The Station after one more step: distance + station at 64 bits, rounded to double when stored.
inline double AdvanceStation(double station, double distance) {
  return static_cast<double>(static_cast<long double>(distance) + station);
}

}  // namespace veltra
