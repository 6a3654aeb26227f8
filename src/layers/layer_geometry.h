// The geometries of the layers made valid as GEOS judges them (gpkg/valid_geometry.h), each
// written exactly as the export gives it where it is valid already:
// - an area (storage, ineffective, blocked) is one MULTIPOLYGON: its polygon as given, or made
//   valid where it is not, with a note; no geometry (NULL) and a note where it has fewer than
//   three distinct vertices or no area (and no note where it has no vertex at all: the export
//   gives no outline, as a cross-section without a cut line gives no line);
// - a flood outline is one MULTIPOLYGON of its parts: as given where they are valid together;
//   else each part not valid made valid (a note), a part without an area left out (a note), and
//   the parts' union where they overlap;
// - a line with fewer than two distinct vertices has no geometry, with a note.
// The notes go to the writer's LayerNotes with the block's line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpkg/geometry.h"
#include "gpkg/valid_geometry.h"
#include "layers/layer_notes.h"

namespace veltra {

// The engine's context and scratch, one a writer.
struct LayerGeometry {
  gpkg::GeometryRepair repair;
  std::vector<gpkg::PartRepair> parts;
};

// The polygon `ring` (X, Y a vertex, closed) of the area `what` ("storage area 'Pond 1'") as the
// geometry of its MULTIPOLYGON layer. The geometry returned refers to `ring` or to `geometry`.
// With `givenBack` (gpkg/valid_geometry.h) the ring's room is given back during the check, and
// a valid one is returned from the engine's copy.
gpkg::Geometry AreaGeometry(LayerGeometry& geometry, LayerNotes& notes,
                            const std::vector<double>& ring, std::uint64_t line,
                            std::string_view what, gpkg::GivenBack givenBack = {});

// The parts of a flood outline (X, Y a vertex, each ring closed, one ring a part) of `what`.
gpkg::Geometry FloodGeometry(LayerGeometry& geometry, LayerNotes& notes,
                             const std::vector<double>& coordinates,
                             const std::vector<std::uint32_t>& ringEnds,
                             const std::vector<std::uint32_t>& polygonEnds, std::uint64_t line,
                             std::string_view what, gpkg::GivenBack givenBack = {});

// A line of `stride` values a vertex as given (of which its layer takes the first VertexSize),
// or NULL where it has fewer than two distinct vertices; the note only where `noted` (a line the
// export writes, not one it leaves out). `nameOf()` gives the line's name for the note, made only
// where there is one.
template <typename NameOf>
gpkg::Geometry LineGeometry(LayerNotes& notes, std::span<const double> coordinates, int stride,
                            bool noted, std::uint64_t line, NameOf&& nameOf) {
  if (gpkg::HasDistinctVertices(coordinates, stride, 2))
    return {false, coordinates, {}, {}, static_cast<std::size_t>(stride)};
  if (noted) AddLayerNote(notes, line, nameOf() + " has fewer than two distinct vertices: no geometry");
  return gpkg::kNullGeometry;
}

// Whether a line that a layer only draws as part of another feature is kept: two distinct
// vertices; else it is left out, with a note where it has two vertices or more (a single one is
// no line, as a cross-section of one ground point has none).
template <typename NameOf>
bool LineKept(LayerNotes& notes, std::span<const double> coordinates, int vertexSize,
              std::uint64_t line, NameOf&& nameOf) {
  if (gpkg::HasDistinctVertices(coordinates, vertexSize, 2)) return true;
  if (coordinates.size() >= 2 * static_cast<std::size_t>(vertexSize))
    AddLayerNote(notes, line, nameOf() + " has fewer than two distinct vertices: left out");
  return false;
}

}  // namespace veltra
