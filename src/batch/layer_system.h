// The coordinate system of an export's layers: the one given with --crs, else the .prj beside
// the export, else none.
#pragma once

#include "batch/table_names.h"
#include "gpkg/coordinate_system.h"

namespace veltra::batch {

// `given` false: none given with --crs. `undefined` is set when there is none at all.
gpkg::CoordinateSystem SystemOfLayers(const ExportTables& tables, bool given,
                                      const gpkg::CoordinateSystem& system, bool& undefined);

}  // namespace veltra::batch
