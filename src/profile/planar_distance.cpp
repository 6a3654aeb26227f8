/*
 * Works out the plan step between two points and adds it to a running Station, narrowing to double
 * only on return.
 */
#include "profile/planar_distance.h"

#include <cmath>

namespace veltra {

double PlanarDistance(double currentX, double currentY, double previousX, double previousY) {
  // Widening one operand first makes the subtraction itself run in long double.
  const long double dx = static_cast<long double>(currentX) - previousX;
  const long double dy = static_cast<long double>(currentY) - previousY;
  const long double dx2 = dx * dx;
  const long double dy2 = dy * dy;
  const long double sum = dx2 + dy2;
  return static_cast<double>(std::sqrt(sum));
}

double AdvanceStation(double station, double distance) {
  return static_cast<double>(static_cast<long double>(distance) + station);
}

}  // namespace veltra
