// Valid polygons as GEOS judges them (the geometry engine of GIS programs, through its C API on a
// context of its own, so that any thread may hold one): a polygon or multipolygon in the
// writer's plain vertex lists (geometry.h, X and Y a vertex, every ring closed) is checked, and
// only where it is not valid made valid, so that a valid one costs its check alone and is
// written exactly as given.
//
// - A polygon not valid as given (a ring that crosses itself) is made valid by GEOS MakeValid
//   (its structure method: the area the outer ring covers, less the holes'), keeping its area:
//   a bow-tie becomes its two triangles. What collapses to lines or points (a ring folded back
//   onto itself) is dropped.
// - A polygon with fewer than three distinct vertices has no area; nor has one whose repair
//   leaves none (every vertex on one line).
// - A multipolygon's parts are checked as polygons; where the parts together are not a valid
//   multipolygon (they overlap, or touch along a line), the result is their union, so that an
//   area covered by two parts is counted once.
//
// The lines of the writer (cut lines, centerlines) need no engine: a line is valid as GEOS
// judges it where it has two distinct vertices (HasDistinctVertices).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gpkg/geometry.h"

namespace veltra::gpkg {

// The engine's context and the geometry made by the last repair, reused from call to call.
struct GeometryRepair {
  void* context = nullptr;  // GEOS's context handle, made at the first call
  // The repaired geometry as one MULTIPOLYGON (X, Y a vertex; ends as Geometry has them): valid
  // until the next call.
  std::vector<double> coordinates;
  std::vector<std::uint32_t> ringEnds, polygonEnds;
  // Why the polygon given was not valid, as GEOS tells it ("Self-intersection at 1 1"); empty
  // for a valid one.
  std::string reason;

  GeometryRepair() = default;
  GeometryRepair(const GeometryRepair&) = delete;
  GeometryRepair& operator=(const GeometryRepair&) = delete;
  ~GeometryRepair();

  Geometry Result() const { return {false, coordinates, ringEnds, polygonEnds}; }
};

enum class PolygonCheck : std::uint8_t {
  Valid,     // valid as given: write it as it is
  Repaired,  // not valid as given: GeometryRepair::Result holds it made valid
  NoArea,    // fewer than three distinct vertices, or no area left by its repair
};

// Where the caller gives back its vertices once the engine holds its own copy of them, so that a
// polygon of a million vertices is not held twice during its check: `release(context)` is then
// called (the coordinates given are not read after it), and a polygon found Valid is handed back
// in GeometryRepair::Result, its rings as given, from the engine's copy. No release: the
// coordinates given stay the caller's, and a Valid polygon is the one given.
struct GivenBack {
  void (*release)(void* context) = nullptr;
  void* context = nullptr;
};

// Whether the first `count` distinct vertices are there among `coordinates` (vertexSize values
// a vertex; X and Y compared, as GEOS compares vertices). Stops at the count-th.
bool HasDistinctVertices(std::span<const double> coordinates, int vertexSize, int count);

// One polygon: its rings in `coordinates` (X, Y a vertex, each ring closed), `ringEnds` as
// Geometry has them (empty: one ring).
PolygonCheck CheckPolygon(GeometryRepair& repair, std::span<const double> coordinates,
                          std::span<const std::uint32_t> ringEnds, GivenBack givenBack = {});

// What became of one part of a multipolygon that was not valid as given.
struct PartRepair {
  std::size_t part = 0;  // from 0, in the order given
  PolygonCheck check = PolygonCheck::Repaired;  // Repaired, or NoArea: left out
  std::string reason;    // GEOS's, for a part made valid
};

// A multipolygon: Valid where it is valid as given; else Repaired, the result its parts each
// made valid (those without an area left out, told in `parts` with those repaired), and their
// union where they are not a valid multipolygon together; NoArea where no part has an area (or,
// for parts of extreme shapes, where GEOS can make no valid area of them).
// `united` tells whether the union was taken.
PolygonCheck CheckMultiPolygon(GeometryRepair& repair, std::span<const double> coordinates,
                               std::span<const std::uint32_t> ringEnds,
                               std::span<const std::uint32_t> polygonEnds,
                               std::vector<PartRepair>& parts, bool& united,
                               GivenBack givenBack = {});

}  // namespace veltra::gpkg
