// PlanarDistance: the plan distance between two points, with the 64-bit-significand arithmetic
// the Station depends on: dx, dx², dy, dy², their sum and its square root are each rounded to
// 64 bits, and only the root is rounded to a double. Plain double arithmetic can differ in the
// last bit, and over a long section in the last written decimal.
//
// Both steps are here once for each arithmetic the build can choose (extended.h), inline: the
// writing pass calls them once per point, and on the x87 unit out-of-line values would make a
// round trip through memory at each call.
#pragma once

#include "number/extended.h"

#if !defined(VELTRA_EXTENDED_SOFTWARE)
#include <cmath>
#endif

namespace veltra {

#if !defined(VELTRA_EXTENDED_SOFTWARE)

// May be infinite when the points lie beyond the range of a double apart; the caller checks.
inline double PlanarDistance(double currentX, double currentY, double previousX,
                             double previousY) {
  const Extended dx = static_cast<Extended>(currentX) - previousX;
  const Extended dy = static_cast<Extended>(currentY) - previousY;
  return static_cast<double>(std::sqrt(dx * dx + dy * dy));
}

// The Station after one more step: distance + station at 64 bits, rounded to double when stored.
inline double AdvanceStation(double station, double distance) {
  return static_cast<double>(static_cast<Extended>(distance) + station);
}

#else

// The software arithmetic has each step as one fused routine (soft_extended.h), faster than the
// operations one by one and with the value of the x87 steps above.
inline double PlanarDistance(double currentX, double currentY, double previousX,
                             double previousY) {
  return SoftPlanarDistance(currentX, currentY, previousX, previousY);
}

inline double AdvanceStation(double station, double distance) {
  return SoftAdvanceStation(station, distance);
}

#endif

}  // namespace veltra
