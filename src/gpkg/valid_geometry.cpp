#include "gpkg/valid_geometry.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <memory>

#include "number/shortest_double.h"

namespace veltra::gpkg {

namespace {

GEOSContextHandle_t Context(GeometryRepair& repair) {
  if (repair.context == nullptr) repair.context = GEOS_init_r();
  return static_cast<GEOSContextHandle_t>(repair.context);
}

// A geometry of the engine, destroyed with its context's call.
struct GeometryDeleter {
  GEOSContextHandle_t context;
  void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(context, geometry); }
};
using Owned = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

Owned Own(GEOSContextHandle_t context, GEOSGeometry* geometry) {
  return Owned(geometry, GeometryDeleter{context});
}

// The ring of vertices [first, end) as the engine's linear ring; null where it is no ring (fewer
// than four vertices, not closed).
GEOSGeometry* MakeRing(GEOSContextHandle_t context, const double* coordinates, std::uint32_t first,
                       std::uint32_t end) {
  GEOSCoordSequence* sequence =
      GEOSCoordSeq_copyFromBuffer_r(context, coordinates + 2 * first, end - first, 0, 0);
  if (sequence == nullptr) return nullptr;
  return GEOSGeom_createLinearRing_r(context, sequence);  // takes the sequence, failed or not
}

// One polygon of rings [firstRing, endRing) of `ringEnds`, whose first vertex is `firstVertex`.
Owned MakePolygon(GEOSContextHandle_t context, std::span<const double> coordinates,
                  std::span<const std::uint32_t> ringEnds, std::uint32_t firstVertex) {
  std::vector<GEOSGeometry*> rings;
  std::uint32_t start = firstVertex;
  bool made = true;
  for (const std::uint32_t end : ringEnds) {
    GEOSGeometry* ring = made ? MakeRing(context, coordinates.data(), start, end) : nullptr;
    if (ring == nullptr) made = false;
    else rings.push_back(ring);
    start = end;
  }
  if (!made || rings.empty()) {
    for (GEOSGeometry* ring : rings) GEOSGeom_destroy_r(context, ring);
    return Own(context, nullptr);
  }
  std::vector<GEOSGeometry*> holes(rings.begin() + 1, rings.end());
  return Own(context, GEOSGeom_createPolygon_r(context, rings[0], holes.data(),
                                               static_cast<unsigned>(holes.size())));
}

// GEOS's reason why `geometry` is not valid, with its place: "Self-intersection at 1 1".
std::string Reason(GEOSContextHandle_t context, const GEOSGeometry* geometry) {
  char* reason = nullptr;
  GEOSGeometry* location = nullptr;
  GEOSisValidDetail_r(context, geometry, 0, &reason, &location);
  std::string text = reason != nullptr ? reason : "not valid";
  double x = 0, y = 0;
  if (location != nullptr && GEOSGeomGetX_r(context, location, &x) == 1 &&
      GEOSGeomGetY_r(context, location, &y) == 1) {
    text += " at ";
    AppendShortestDouble(text, x);
    text += ' ';
    AppendShortestDouble(text, y);
  }
  GEOSFree_r(context, reason);
  if (location != nullptr) GEOSGeom_destroy_r(context, location);
  return text;
}

// Every polygon of `geometry` (a polygon, or a collection holding polygons at any depth),
// cloned into `out`; lines and points left out.
void CollectPolygons(GEOSContextHandle_t context, const GEOSGeometry* geometry,
                     std::vector<GEOSGeometry*>& out) {
  const int type = GEOSGeomTypeId_r(context, geometry);
  if (type == GEOS_POLYGON) {
    if (GEOSisEmpty_r(context, geometry) == 0) out.push_back(GEOSGeom_clone_r(context, geometry));
    return;
  }
  if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
    const int count = GEOSGetNumGeometries_r(context, geometry);
    for (int i = 0; i < count; ++i) CollectPolygons(context, GEOSGetGeometryN_r(context, geometry, i), out);
  }
}

// Appends one ring of the engine to the result.
void PutRing(GEOSContextHandle_t context, const GEOSGeometry* ring, GeometryRepair& repair) {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, ring);
  unsigned size = 0;
  GEOSCoordSeq_getSize_r(context, sequence, &size);
  const std::size_t at = repair.coordinates.size();
  repair.coordinates.resize(at + 2 * std::size_t{size});
  GEOSCoordSeq_copyToBuffer_r(context, sequence, repair.coordinates.data() + at, 0, 0);
  repair.ringEnds.push_back(static_cast<std::uint32_t>(repair.coordinates.size() / 2));
}

// One polygon of the engine appended to the result as it is, without a copy of it in the engine.
void PutPolygon(GEOSContextHandle_t context, const GEOSGeometry* polygon, GeometryRepair& repair) {
  PutRing(context, GEOSGetExteriorRing_r(context, polygon), repair);
  const int holes = GEOSGetNumInteriorRings_r(context, polygon);
  for (int i = 0; i < holes; ++i) PutRing(context, GEOSGetInteriorRingN_r(context, polygon, i), repair);
  repair.polygonEnds.push_back(static_cast<std::uint32_t>(repair.ringEnds.size()));
}

void ClearResult(GeometryRepair& repair) {
  repair.coordinates.clear();
  repair.ringEnds.clear();
  repair.polygonEnds.clear();
}

void Release(const GivenBack& givenBack) {
  if (givenBack.release != nullptr) givenBack.release(givenBack.context);
}

// The polygons of `geometry` as the result's MULTIPOLYGON.
void PutResult(GEOSContextHandle_t context, const GEOSGeometry* geometry, GeometryRepair& repair) {
  repair.coordinates.clear();
  repair.ringEnds.clear();
  repair.polygonEnds.clear();
  std::vector<GEOSGeometry*> polygons;
  CollectPolygons(context, geometry, polygons);
  for (GEOSGeometry* polygon : polygons) {
    PutRing(context, GEOSGetExteriorRing_r(context, polygon), repair);
    const int holes = GEOSGetNumInteriorRings_r(context, polygon);
    for (int i = 0; i < holes; ++i) PutRing(context, GEOSGetInteriorRingN_r(context, polygon, i), repair);
    repair.polygonEnds.push_back(static_cast<std::uint32_t>(repair.ringEnds.size()));
    GEOSGeom_destroy_r(context, polygon);
  }
}

// The ends of one-ring polygons spelt out: empty ends mean all the vertices.
std::vector<std::uint32_t> Ends(std::span<const std::uint32_t> ends, std::size_t total) {
  if (!ends.empty()) return {ends.begin(), ends.end()};
  return {static_cast<std::uint32_t>(total)};
}

// Whether the polygon's outer ring has three distinct vertices.
bool HasArea(std::span<const double> coordinates, std::uint32_t firstVertex, std::uint32_t end) {
  return HasDistinctVertices(coordinates.subspan(2 * std::size_t{firstVertex},
                                                 2 * std::size_t{end - firstVertex}),
                             2, 3);
}

// The polygons of `geometry` as one MULTIPOLYGON of the engine; null where it has none.
Owned Polygonal(GEOSContextHandle_t context, const GEOSGeometry* geometry) {
  if (geometry == nullptr) return Own(context, nullptr);
  std::vector<GEOSGeometry*> polygons;
  CollectPolygons(context, geometry, polygons);
  if (polygons.empty()) return Own(context, nullptr);
  return Own(context, GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, polygons.data(),
                                                  static_cast<unsigned>(polygons.size())));
}

bool IsValid(GEOSContextHandle_t context, const Owned& geometry) {
  return geometry != nullptr && GEOSisValid_r(context, geometry.get()) == 1;
}

// MakeValid by `method`, its parts collapsed to lines or points dropped.
Owned MakeValidBy(GEOSContextHandle_t context, const GEOSGeometry* polygon, int method) {
  GEOSMakeValidParams* parameters = GEOSMakeValidParams_create_r(context);
  if (parameters == nullptr) return Own(context, nullptr);
  GEOSMakeValidParams_setMethod_r(context, parameters, static_cast<GEOSMakeValidMethods>(method));
  GEOSMakeValidParams_setKeepCollapsed_r(context, parameters, 0);
  const Owned valid = Own(context, GEOSMakeValidWithParams_r(context, polygon, parameters));
  GEOSMakeValidParams_destroy_r(context, parameters);
  return Polygonal(context, valid.get());
}

// The polygon made valid: its polygons, moved into `out`; the reason it was not valid in
// `reason`. False where nothing of an area is left.
bool MakeValidInto(GEOSContextHandle_t context, const GEOSGeometry* polygon,
                   std::vector<GEOSGeometry*>& out, std::string& reason) {
  reason = Reason(context, polygon);
  // The structure method: the outer ring's area made valid, less the holes' (a bow-tie its two
  // triangles, a ring over itself the area it covers). It takes a fraction of the memory and
  // time of the linework method, which nodes every line of the polygon (about 1.3 GiB against
  // 0.13 GiB for a figure eight of a million vertices).
  Owned valid = MakeValidBy(context, polygon, GEOS_MAKE_VALID_STRUCTURE);
  if (valid != nullptr && !IsValid(context, valid)) {
    // GEOS 3.11's structure method can give polygons that share an edge, which no multipolygon
    // may: their union is valid. Where even that is not, the linework method.
    Owned united = Polygonal(context, Own(context, GEOSUnaryUnion_r(context, valid.get())).get());
    valid = IsValid(context, united) ? std::move(united)
                                     : MakeValidBy(context, polygon, GEOS_MAKE_VALID_LINEWORK);
    if (!IsValid(context, valid)) return false;
  }
  if (valid == nullptr) return false;
  CollectPolygons(context, valid.get(), out);
  return true;
}

}  // namespace

GeometryRepair::~GeometryRepair() {
  if (context != nullptr) GEOS_finish_r(static_cast<GEOSContextHandle_t>(context));
}

bool HasDistinctVertices(std::span<const double> coordinates, int vertexSize, int count) {
  const std::size_t step = static_cast<std::size_t>(vertexSize);
  const std::size_t vertices = coordinates.size() / step;
  std::size_t found[3] = {0, 0, 0};  // the first distinct vertices, by their index
  int have = 0;
  for (std::size_t i = 0; i < vertices && have < count; ++i) {
    const double x = coordinates[i * step], y = coordinates[i * step + 1];
    bool seen = false;
    for (int k = 0; k < have && !seen; ++k)
      seen = coordinates[found[k] * step] == x && coordinates[found[k] * step + 1] == y;
    if (seen) continue;
    if (have < 3) found[have] = i;
    ++have;
  }
  return have >= count;
}

PolygonCheck CheckPolygon(GeometryRepair& repair, std::span<const double> coordinates,
                          std::span<const std::uint32_t> ringEnds, GivenBack givenBack) {
  repair.reason.clear();
  const std::vector<std::uint32_t> ends = Ends(ringEnds, coordinates.size() / 2);
  if (!HasArea(coordinates, 0, ends[0])) return PolygonCheck::NoArea;
  const GEOSContextHandle_t context = Context(repair);
  const Owned polygon = MakePolygon(context, coordinates, ends, 0);
  Release(givenBack);
  if (polygon == nullptr) return PolygonCheck::NoArea;
  if (GEOSisValid_r(context, polygon.get()) == 1) {
    if (givenBack.release != nullptr) {
      ClearResult(repair);
      PutPolygon(context, polygon.get(), repair);
    }
    return PolygonCheck::Valid;
  }
  std::vector<GEOSGeometry*> parts;
  if (!MakeValidInto(context, polygon.get(), parts, repair.reason)) return PolygonCheck::NoArea;
  const Owned result = Own(context, GEOSGeom_createCollection_r(
                                        context, GEOS_MULTIPOLYGON, parts.data(),
                                        static_cast<unsigned>(parts.size())));
  PutResult(context, result.get(), repair);
  return PolygonCheck::Repaired;
}

PolygonCheck CheckMultiPolygon(GeometryRepair& repair, std::span<const double> coordinates,
                               std::span<const std::uint32_t> ringEnds,
                               std::span<const std::uint32_t> polygonEnds,
                               std::vector<PartRepair>& parts, bool& united,
                               GivenBack givenBack) {
  repair.reason.clear();
  parts.clear();
  united = false;
  const std::vector<std::uint32_t> rings = Ends(ringEnds, coordinates.size() / 2);
  const std::vector<std::uint32_t> polygons = Ends(polygonEnds, rings.size());
  const GEOSContextHandle_t context = Context(repair);
  // Each part as the engine's polygon, null for a part without an area.
  std::vector<Owned> given;
  bool allMade = true;
  std::uint32_t ring = 0;
  for (const std::uint32_t end : polygons) {
    const std::uint32_t firstVertex = ring == 0 ? 0 : rings[ring - 1];
    const std::span<const std::uint32_t> own(rings.data() + ring, end - ring);
    Owned polygon = HasArea(coordinates, firstVertex, own[0])
                        ? MakePolygon(context, coordinates, own, firstVertex)
                        : Own(context, nullptr);
    allMade = allMade && polygon != nullptr;
    given.push_back(std::move(polygon));
    ring = end;
  }
  Release(givenBack);
  // The whole as given, checked first: the common case costs that check alone. The whole takes
  // the parts (no copy of them in the engine); they are read from it after.
  std::vector<const GEOSGeometry*> part(given.size());
  for (std::size_t k = 0; k < given.size(); ++k) part[k] = given[k].get();
  Owned whole = Own(context, nullptr);
  if (allMade) {
    std::vector<GEOSGeometry*> taken;
    for (Owned& polygon : given) taken.push_back(polygon.release());
    whole = Own(context, GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, taken.data(),
                                                     static_cast<unsigned>(taken.size())));
    if (whole == nullptr) return PolygonCheck::NoArea;  // the engine took the parts
    if (GEOSisValid_r(context, whole.get()) == 1) {
      if (givenBack.release != nullptr) {
        ClearResult(repair);
        for (const GEOSGeometry* polygon : part) PutPolygon(context, polygon, repair);
      }
      return PolygonCheck::Valid;
    }
  }
  std::vector<GEOSGeometry*> valid;
  for (std::size_t k = 0; k < given.size(); ++k) {
    if (part[k] == nullptr) {
      parts.push_back({k, PolygonCheck::NoArea, {}});
      continue;
    }
    if (GEOSisValid_r(context, part[k]) == 1) {
      valid.push_back(allMade ? GEOSGeom_clone_r(context, part[k]) : given[k].release());
      continue;
    }
    std::string reason;
    const bool kept = MakeValidInto(context, part[k], valid, reason);
    parts.push_back({k, kept ? PolygonCheck::Repaired : PolygonCheck::NoArea, std::move(reason)});
  }
  if (valid.empty()) return PolygonCheck::NoArea;
  Owned result = Own(context, GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, valid.data(),
                                                          static_cast<unsigned>(valid.size())));
  // Where no part was changed, the whole was found not valid above already.
  if ((allMade && parts.empty()) || GEOSisValid_r(context, result.get()) != 1) {
    // The parts overlap: their union counts each place once. Where the engine's union is not a
    // valid area (its arithmetic fails on parts of extreme shapes), MakeValid of the whole,
    // which unites the parts by its own means; where neither is, no area is left to write.
    Owned unitedParts = Polygonal(context, Own(context, GEOSUnaryUnion_r(context, result.get())).get());
    if (!IsValid(context, unitedParts))
      unitedParts = MakeValidBy(context, result.get(), GEOS_MAKE_VALID_STRUCTURE);
    if (!IsValid(context, unitedParts)) return PolygonCheck::NoArea;
    result = std::move(unitedParts);
    united = true;
  }
  PutResult(context, result.get(), repair);
  return PolygonCheck::Repaired;
}

}  // namespace veltra::gpkg
