/*
 * Turns the vertices of an export block into the polygon or multipolygon its feature gets. Both
 * functions hand them to gpkg's checker, which leaves the reason and the resulting shape in the
 * shared `geometry.repair`, then turn its verdict into a geometry, with notes under the given
 * `line` for whatever was changed or dropped. As `repair` is reused, each call reads it before
 * another check runs.
 */
#include "layers/layer_geometry.h"

#include <string>

namespace veltra {

namespace {

using gpkg::PolygonCheck;

// `part` counts from zero, the note from one: 0 gives "part 1 of ...".
std::string PartName(std::size_t part, std::string_view what) {
  return "part " + std::to_string(part + 1) + " of " + std::string(what);
}

}  // namespace

gpkg::Geometry AreaGeometry(LayerGeometry& geometry, LayerNotes& notes,
                            const std::vector<double>& ring, std::uint64_t line,
                            std::string_view what, gpkg::GivenBack givenBack) {
  if (ring.empty()) return gpkg::kNullGeometry;  // no outline in the export: nothing to warn of
  gpkg::GeometryRepair& repair = geometry.repair;
  const bool released = givenBack.release != nullptr;
  switch (gpkg::CheckPolygon(repair, ring, {}, givenBack)) {
    // With `release` set, even an unchanged polygon comes from `repair`, so the result doesn't
    // rest on `ring` still holding its vertices.
    case PolygonCheck::Valid: return released ? repair.Result() : gpkg::Geometry{false, ring, {}, {}};
    case PolygonCheck::Repaired:
      AddLayerNote(notes, line,
                   std::string(what) + " is not a valid polygon (" + repair.reason +
                       "): made valid, its area kept");
      return repair.Result();
    case PolygonCheck::NoArea: break;
  }
  // Only NoArea gets here; an empty reason means too few distinct vertices.
  AddLayerNote(notes, line,
               std::string(what) +
                   (repair.reason.empty() ? " has fewer than three distinct vertices: no geometry"
                                          : " has no area (" + repair.reason + "): no geometry"));
  return gpkg::kNullGeometry;
}

gpkg::Geometry FloodGeometry(LayerGeometry& geometry, LayerNotes& notes,
                             const std::vector<double>& coordinates,
                             const std::vector<std::uint32_t>& ringEnds,
                             const std::vector<std::uint32_t>& polygonEnds, std::uint64_t line,
                             std::string_view what, gpkg::GivenBack givenBack) {
  const gpkg::Geometry given{false, coordinates, ringEnds, polygonEnds};
  // Returns before the check and without a note, and not as kNullGeometry, unlike an empty ring in
  // AreaGeometry.
  if (polygonEnds.empty()) return given;  // no part: an empty outline
  gpkg::GeometryRepair& repair = geometry.repair;
  bool united = false;
  const PolygonCheck check = gpkg::CheckMultiPolygon(repair, coordinates, ringEnds, polygonEnds,
                                                     geometry.parts, united, givenBack);
  if (check == PolygonCheck::Valid) return givenBack.release != nullptr ? repair.Result() : given;
  // Each entry gets one note: entry 1 Repaired and entry 2 without a reason give "part 2 ... made
  // valid" and "part 3 ... left out".
  for (const gpkg::PartRepair& part : geometry.parts) {
    if (part.check == PolygonCheck::Repaired) {
      AddLayerNote(notes, line,
                   PartName(part.part, what) + " is not a valid polygon (" + part.reason +
                       "): made valid, its area kept");
    } else if (part.reason.empty()) {
      AddLayerNote(notes, line,
                   PartName(part.part, what) + " has fewer than three distinct vertices: left out");
    } else {
      AddLayerNote(notes, line,
                   PartName(part.part, what) + " has no area (" + part.reason + "): left out");
    }
  }
  // Comes on top of the notes for the single parts.
  if (check == PolygonCheck::NoArea) {
    AddLayerNote(notes, line, std::string(what) + " has no part with an area: no geometry");
    return gpkg::kNullGeometry;
  }
  // One repaired or dropped part is enough to end here, as `given` still describes the outline
  // unrepaired.
  return repair.Result();
}

}  // namespace veltra
