// PlanarDistance: the plan distance between two points, with the 64-bit-significand arithmetic
// the Station depends on: dx, dx², dy, dy², their sum and its square root are each rounded to
// 64 bits, and only the root is rounded to a double. Plain double arithmetic can differ in the
// last bit, and over a long section in the last written decimal.
//
// Both are inline: the writing pass calls them once per point, and on the x87 unit out-of-line
// values would make a round trip through memory at each call. extended.h holds the steps of
// each, for the arithmetic the build chose.
#pragma once

#include "number/extended.h"

namespace veltra {

// May be infinite when the points lie beyond the range of a double apart; the caller checks.
inline double PlanarDistance(double currentX, double currentY, double previousX,
                             double previousY) {
  return ExtendedPlanarDistance(currentX, currentY, previousX, previousY);
}

// The Station after one more step: distance + station at 64 bits, rounded to double when stored.
inline double AdvanceStation(double station, double distance) {
  return ExtendedAdvanceStation(station, distance);
}

}  // namespace veltra
