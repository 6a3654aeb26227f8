#include "layers/water_surface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltra {

namespace {

// Where a point falls on a line: its distance along the line from the first vertex, in plan, of
// the line's nearest point to it.
double DistanceAlong(const std::vector<PlanPoint>& line, const std::vector<double>& along,
                     double x, double y) {
  double best = std::numeric_limits<double>::infinity(), at = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const double dx = line[i].x - line[i - 1].x, dy = line[i].y - line[i - 1].y;
    const double squared = dx * dx + dy * dy;
    double t = 0;
    if (squared > 0) t = std::clamp(((x - line[i - 1].x) * dx + (y - line[i - 1].y) * dy) / squared, 0.0, 1.0);
    const double px = line[i - 1].x + t * dx - x, py = line[i - 1].y + t * dy - y;
    const double distance = px * px + py * py;
    if (distance < best) {
      best = distance;
      at = along[i - 1] + t * (along[i] - along[i - 1]);
    }
  }
  return at;
}

void Append(std::vector<double>& xyz, double x, double y, double z) {
  xyz.push_back(x);
  xyz.push_back(y);
  xyz.push_back(z);
}

}  // namespace

void WaterSurfaceLine(const std::vector<PlanPoint>& cutLine, const ExtentLine* extent,
                      double elevation, std::vector<double>& xyz) {
  xyz.clear();
  if (cutLine.size() < 2) return;
  if (extent == nullptr) {
    for (const PlanPoint& point : cutLine) Append(xyz, point.x, point.y, elevation);
    return;
  }
  std::vector<double> along(cutLine.size(), 0.0);
  for (std::size_t i = 1; i < cutLine.size(); ++i)
    along[i] = along[i - 1] + std::hypot(cutLine[i].x - cutLine[i - 1].x, cutLine[i].y - cutLine[i - 1].y);
  PlanPoint first{extent->xLeft, extent->yLeft}, last{extent->xRight, extent->yRight};
  double from = DistanceAlong(cutLine, along, first.x, first.y);
  double to = DistanceAlong(cutLine, along, last.x, last.y);
  if (to < from) {
    std::swap(first, last);
    std::swap(from, to);
  }
  Append(xyz, first.x, first.y, elevation);
  // A vertex where an extent point falls is left out where it is that point itself, so that the
  // line has no vertex twice; a cut line's end is kept where the extent point lies beyond it.
  const auto same = [](const PlanPoint& a, const PlanPoint& b) { return a.x == b.x && a.y == b.y; };
  for (std::size_t i = 0; i < cutLine.size(); ++i) {
    if (along[i] < from || along[i] > to) continue;
    if ((along[i] == from && same(cutLine[i], first)) || (along[i] == to && same(cutLine[i], last)))
      continue;
    Append(xyz, cutLine[i].x, cutLine[i].y, elevation);
  }
  Append(xyz, last.x, last.y, elevation);
}

}  // namespace veltra
