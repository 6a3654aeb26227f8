// A line layer's shape narrowed after rows were written: for a layer whose type (Z, M) depends on
// every vertex of every feature, written as its features come rather than kept to the end. The
// layer starts with the widest shape its features may have; when a feature without Z or M comes,
// the layer is narrowed, and the geometries written before it lose those values.
#pragma once

#include "gpkg/geopackage.h"

namespace veltra::gpkg {

// Makes `shape` the shape of line layer `layer`: every geometry of the layer written so far is
// written anew without the values `shape` leaves out (its Z, its M, or both; the envelope
// without its Z where the Z goes), and the features after it take that shape. A shape that is not
// the layer's own with values left out (another type, a Z or an M the layer does not have) fails
// with kMisuse; the layer's own shape does nothing.
//
// In a part (gpkg/geopackage_parts.h), only the part's own rows are written anew at once; those
// of the parts before it are written anew by FinishNarrowing, which Finish calls.
Status NarrowLineShape(GeoPackage& geoPackage, int layer, GeometryShape shape);

// Writes anew, in their layer's shape, the geometries that narrowings during parts left in a
// wider one.
Status FinishNarrowing(GeoPackage& geoPackage);

}  // namespace veltra::gpkg
