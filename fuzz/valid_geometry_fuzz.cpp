// The valid polygons of the GeoPackage (src/gpkg/valid_geometry.h) on random polygons and
// multipolygons: rings of up to 23 vertices on a small grid (so that vertices coincide, edges
// overlap and rings cross themselves and each other), at four scales, with now and then a
// signed zero or a coordinate off the grid. The judge is GEOS's own IsValid on geometries this
// target builds itself from the same doubles (not through the code it checks). Checked:
// - CheckPolygon says Valid exactly where the ring has three distinct vertices and the judge
//   finds it valid, NoArea only where it has fewer or the judge finds it not valid;
// - what it gives as Repaired is a valid MULTIPOLYGON to the judge, not empty, every ring
//   closed, every vertex within the bounds of the polygon given;
// - CheckMultiPolygon says Valid exactly where every part has three distinct vertices and the
//   judge finds the whole valid; a part of fewer is told as NoArea, the parts it tells are in
//   order; a Repaired result is valid to the judge and within the bounds of the parts;
// - nothing leaks (the sanitizer's leak check) and nothing crashes; but for what GEOS 3.11's old
//   overlay and buffer code leaks when it fails with an exception inside a call (a topology
//   failure, which MakeValid's structure method meets on some rings and recovers from): that
//   memory is the library's own, which no caller of its C API can free, and it is suppressed by
//   the frames that allocate it (__lsan_default_suppressions below).
// Coordinates near the ends of the doubles' range, or subnormal ones beside ordinary ones, are
// not given: there GEOS's own arithmetic overflows or underflows, it fails with an exception, and
// its buffer operation (which MakeValid and the union use) leaks what it had built, which no
// caller of its C API can free.
#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz_support.h"
#include "gpkg/valid_geometry.h"

namespace {

using veltra::gpkg::CheckMultiPolygon;
using veltra::gpkg::CheckPolygon;
using veltra::gpkg::GeometryRepair;
using veltra::gpkg::PartRepair;
using veltra::gpkg::PolygonCheck;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
};

constexpr double kOffGrid[] = {-0.0, 0.5, 1.0 / 3, 1e9, -1e9, 7.25};

// The judge's geometry of one ring (closed), or of rings as a multipolygon of one ring a part.
GEOSGeometry* JudgeRing(GEOSContextHandle_t context, const double* xy, std::size_t vertices) {
  GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, static_cast<unsigned>(vertices), 2);
  for (std::size_t i = 0; i < vertices; ++i)
    GEOSCoordSeq_setXY_r(context, sequence, static_cast<unsigned>(i), xy[2 * i], xy[2 * i + 1]);
  GEOSGeometry* ring = GEOSGeom_createLinearRing_r(context, sequence);
  return ring == nullptr ? nullptr : GEOSGeom_createPolygon_r(context, ring, nullptr, 0);
}

// IsValid of the parts [0, parts) as a multipolygon (one part: as a polygon): 1 valid, 0 not,
// -1 where the judge cannot build it.
int JudgeValid(GEOSContextHandle_t context, const std::vector<double>& xy,
               const std::vector<std::uint32_t>& ends, bool multi) {
  std::vector<GEOSGeometry*> polygons;
  std::uint32_t start = 0;
  bool built = true;
  for (const std::uint32_t end : ends) {
    GEOSGeometry* polygon = JudgeRing(context, xy.data() + 2 * start, end - start);
    if (polygon == nullptr) built = false;
    else polygons.push_back(polygon);
    start = end;
  }
  if (!built) {
    for (GEOSGeometry* polygon : polygons) GEOSGeom_destroy_r(context, polygon);
    return -1;
  }
  GEOSGeometry* geometry =
      multi ? GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, polygons.data(),
                                          static_cast<unsigned>(polygons.size()))
            : polygons[0];
  const char valid = GEOSisValid_r(context, geometry);
  GEOSGeom_destroy_r(context, geometry);
  return valid == 1 ? 1 : valid == 0 ? 0 : -1;
}

// IsValid of the repair's MULTIPOLYGON, with its holes, built by the judge.
int JudgeResult(GEOSContextHandle_t context, const GeometryRepair& repair) {
  std::vector<GEOSGeometry*> polygons;
  std::uint32_t ring = 0, vertex = 0;
  for (const std::uint32_t polygonEnd : repair.polygonEnds) {
    std::vector<GEOSGeometry*> rings;
    for (; ring < polygonEnd; ++ring) {
      const std::uint32_t end = repair.ringEnds[ring];
      GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, end - vertex, 2);
      for (std::uint32_t i = vertex; i < end; ++i)
        GEOSCoordSeq_setXY_r(context, sequence, i - vertex, repair.coordinates[2 * i],
                             repair.coordinates[2 * i + 1]);
      GEOSGeometry* made = GEOSGeom_createLinearRing_r(context, sequence);
      FUZZ_CHECK(made != nullptr, "a ring of the result is no ring (%u vertices)", end - vertex);
      rings.push_back(made);
      vertex = end;
    }
    FUZZ_CHECK(!rings.empty(), "a polygon of the result without a ring");
    polygons.push_back(GEOSGeom_createPolygon_r(context, rings[0], rings.data() + 1,
                                                static_cast<unsigned>(rings.size() - 1)));
  }
  FUZZ_CHECK(2 * std::size_t{vertex} == repair.coordinates.size(), "vertices beyond the rings");
  GEOSGeometry* geometry = GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, polygons.data(),
                                                       static_cast<unsigned>(polygons.size()));
  const char valid = GEOSisValid_r(context, geometry);
  GEOSGeom_destroy_r(context, geometry);
  return valid;
}

// Whether the ring [start, end) has three vertices distinct in X or Y.
bool ThreeDistinct(const std::vector<double>& xy, std::uint32_t start, std::uint32_t end) {
  std::vector<std::pair<double, double>> seen;
  for (std::uint32_t i = start; i < end && seen.size() < 3; ++i) {
    const std::pair<double, double> vertex{xy[2 * i], xy[2 * i + 1]};
    if (std::find(seen.begin(), seen.end(), vertex) == seen.end()) seen.push_back(vertex);
  }
  return seen.size() >= 3;
}

// Every vertex of the result within the bounds given, but for the rounding of GEOS's buffer,
// which after a topology failure tries again on coordinates rounded to 12 significant digits of
// the largest (a billionth of it is allowed).
void CheckWithin(const GeometryRepair& repair, const double (&bounds)[4]) {
  FUZZ_CHECK(!repair.polygonEnds.empty(), "a repaired geometry without a polygon");
  double largest = 0;
  for (const double bound : bounds) largest = std::max(largest, std::fabs(bound));
  const double slack = largest * 1e-9;
  for (std::size_t i = 0; i + 1 < repair.coordinates.size(); i += 2) {
    FUZZ_CHECK(repair.coordinates[i] >= bounds[0] - slack && repair.coordinates[i] <= bounds[1] + slack &&
                   repair.coordinates[i + 1] >= bounds[2] - slack &&
                   repair.coordinates[i + 1] <= bounds[3] + slack,
               "vertex %a %a of the result outside the bounds given", repair.coordinates[i],
               repair.coordinates[i + 1]);
  }
  std::uint32_t start = 0;
  for (const std::uint32_t end : repair.ringEnds) {
    FUZZ_CHECK(end - start >= 4 && repair.coordinates[2 * start] == repair.coordinates[2 * end - 2] &&
                   repair.coordinates[2 * start + 1] == repair.coordinates[2 * end - 1],
               "a ring of the result not closed or of fewer than four vertices");
    start = end;
  }
}

GEOSContextHandle_t gJudge = nullptr;

}  // namespace

// GEOS's own leaks on its exceptions, by the functions that allocate what they leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:geos::operation::overlay::PolygonBuilder\n"
         "leak:geos::operation::buffer::BufferBuilder\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (gJudge == nullptr) gJudge = GEOS_init_r();
  Input input{data, size};
  static constexpr double kScales[] = {1, 0.1, 1e6, 1e-6};
  const double scale = kScales[input.Byte() % 4];
  const int parts = 1 + input.Byte() % 4;
  std::vector<double> xy;
  std::vector<std::uint32_t> ringEnds, polygonEnds;
  double bounds[4] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (int part = 0; part < parts; ++part) {
    const std::size_t first = xy.size() / 2;
    const int vertices = input.Byte() % 24;
    for (int i = 0; i < vertices; ++i) {
      for (int axis = 0; axis < 2; ++axis) {
        const std::uint8_t byte = input.Byte();
        double value = 0;
        if (byte >= 250) {
          value = kOffGrid[byte - 250];
        } else {
          value = (byte % 16) * scale;
        }
        xy.push_back(value);
        bounds[2 * axis] = std::min(bounds[2 * axis], value);
        bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], value);
      }
    }
    // Closed, as the layers close a ring.
    if (vertices > 0 && (xy[2 * first] != xy[xy.size() - 2] || xy[2 * first + 1] != xy.back())) {
      xy.push_back(xy[2 * first]);
      xy.push_back(xy[2 * first + 1]);
    }
    ringEnds.push_back(static_cast<std::uint32_t>(xy.size() / 2));
    polygonEnds.push_back(static_cast<std::uint32_t>(ringEnds.size()));
  }
  // Parts of no vertex are no polygon for the layers: they are left out before.
  {
    std::vector<double> kept;
    std::vector<std::uint32_t> keptRings;
    std::uint32_t start = 0;
    for (const std::uint32_t end : ringEnds) {
      if (end > start) {
        kept.insert(kept.end(), xy.begin() + 2 * start, xy.begin() + 2 * end);
        keptRings.push_back(static_cast<std::uint32_t>(kept.size() / 2));
      }
      start = end;
    }
    xy.swap(kept);
    ringEnds.swap(keptRings);
    polygonEnds.clear();
    for (std::size_t k = 1; k <= ringEnds.size(); ++k) polygonEnds.push_back(static_cast<std::uint32_t>(k));
  }
  if (ringEnds.empty()) return 0;

  GeometryRepair repair;
  // The first part alone, as an area.
  {
    const std::vector<double> ring(xy.begin(), xy.begin() + 2 * ringEnds[0]);
    const std::vector<std::uint32_t> one = {ringEnds[0]};
    const PolygonCheck check = CheckPolygon(repair, ring, {});
    {
      const bool distinct = ThreeDistinct(ring, 0, ringEnds[0]);
      const int judged = distinct ? JudgeValid(gJudge, ring, one, false) : -1;
      FUZZ_CHECK((check == PolygonCheck::Valid) == (distinct && judged == 1),
                 "CheckPolygon says %d, three distinct %d, the judge %d", static_cast<int>(check),
                 distinct, judged);
      if (check == PolygonCheck::NoArea) FUZZ_CHECK(!distinct || judged != 1, "NoArea of a valid polygon");
      if (check == PolygonCheck::Repaired) {
        double ringBounds[4] = {bounds[0], bounds[1], bounds[2], bounds[3]};
        for (std::size_t i = 0; i + 1 < ring.size(); i += 2) {
          ringBounds[0] = i == 0 ? ring[i] : std::min(ringBounds[0], ring[i]);
          ringBounds[1] = i == 0 ? ring[i] : std::max(ringBounds[1], ring[i]);
          ringBounds[2] = i == 0 ? ring[i + 1] : std::min(ringBounds[2], ring[i + 1]);
          ringBounds[3] = i == 0 ? ring[i + 1] : std::max(ringBounds[3], ring[i + 1]);
        }
        CheckWithin(repair, ringBounds);
        FUZZ_CHECK(JudgeResult(gJudge, repair) == 1, "a repaired polygon the judge finds not valid");
      }
    }
  }
  // All the parts, as a flood outline.
  std::vector<PartRepair> told;
  bool united = false;
  const PolygonCheck check = CheckMultiPolygon(repair, xy, ringEnds, polygonEnds, told, united);
  bool allDistinct = true;
  std::uint32_t start = 0;
  for (std::size_t k = 0; k < ringEnds.size(); ++k) {
    const bool distinct = ThreeDistinct(xy, start, ringEnds[k]);
    allDistinct = allDistinct && distinct;
    if (!distinct) {
      const bool noted = std::any_of(told.begin(), told.end(), [k](const PartRepair& part) {
        return part.part == k && part.check == PolygonCheck::NoArea;
      });
      FUZZ_CHECK(noted, "part %zu of fewer than three distinct vertices not told", k);
    }
    start = ringEnds[k];
  }
  for (std::size_t k = 1; k < told.size(); ++k)
    FUZZ_CHECK(told[k - 1].part < told[k].part, "the parts told out of order");
  const int judged = allDistinct ? JudgeValid(gJudge, xy, ringEnds, true) : -1;
  FUZZ_CHECK((check == PolygonCheck::Valid) == (allDistinct && judged == 1),
             "CheckMultiPolygon says %d, all distinct %d, the judge %d", static_cast<int>(check),
             allDistinct, judged);
  if (check == PolygonCheck::Valid) FUZZ_CHECK(told.empty() && !united, "a valid whole with notes");
  if (check == PolygonCheck::Repaired) {
    CheckWithin(repair, bounds);
    FUZZ_CHECK(JudgeResult(gJudge, repair) == 1, "a repaired multipolygon the judge finds not valid");
  }
  return 0;
}
