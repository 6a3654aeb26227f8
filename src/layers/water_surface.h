// A profile's water surface across one cross-section, as the line a water-surface model (a TIN,
// a raster by interpolation) is built from: the part of the section's cut line between the
// profile's two water-surface-extent points, every vertex at the profile's water elevation.
#pragma once

#include <vector>

#include "export/export_records.h"

namespace veltra {

// Puts into `xyz` (cleared first; x, y, z a vertex) the water surface of one profile on
// `cutLine`, at `elevation`. With `extent`, the line runs in the cut line's direction from the
// extent point that lies first along it to the other, the extent points themselves its two
// ends and between them every vertex of the cut line that lies between where the two points
// fall on it (each extent point placed at the nearest point of the cut line, the first such
// where two are as near), a vertex that is an extent point not twice; without, the whole cut
// line. A cut line of fewer than two vertices gives nothing.
void WaterSurfaceLine(const std::vector<PlanPoint>& cutLine, const ExtentLine* extent,
                      double elevation, std::vector<double>& xyz);

}  // namespace veltra
