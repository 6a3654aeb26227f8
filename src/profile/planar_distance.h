// PlanarDistance: the plan distance between two points, with the 64-bit-significand arithmetic
// the Station depends on: dx, dx², dy, dy², their sum and its square root are each rounded to
// 64 bits (long double), and only the root is rounded to a double. Plain double arithmetic can
// differ in the last bit, and over a long section in the last written decimal.
#pragma once

#include "textio/extended_precision.h"

namespace veltra {

// May be infinite when the points lie beyond the range of a double apart; the caller checks.
double PlanarDistance(double currentX, double currentY, double previousX, double previousY);

// The Station after one more step: distance + station at 64 bits, rounded to double when stored.
double AdvanceStation(double station, double distance);

}  // namespace veltra
