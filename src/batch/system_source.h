// The coordinate system the user gives VELTRA_BATCH, read by one reader whatever gives it: the
// option --crs (EPSG:N, ESRI:N, or a file) or NAME.prj beside an export. A file is read whole, at
// most 1 MiB (no coordinate system is longer), and its text is read by PROJ
// (gpkg/coordinate_system.h). The messages are this program's.
#pragma once

#include <string>

#include "gpkg/coordinate_system.h"

namespace veltra::batch {

// The system of --crs. False with `error`, the usage error's text, when it names none PROJ
// knows ("unknown coordinate system 'EPSG:999999'") or its file cannot be read as one.
bool SystemOfOption(const std::string& crs, gpkg::CoordinateSystem& system, std::string& error);

// The system of NAME.prj at `prjPath`. True with no system (organization empty) where there is
// no such file; false with `error` ("PATH: message") where the file is there but gives no system.
bool SystemOfPrj(const std::string& prjPath, gpkg::CoordinateSystem& system, std::string& error);

}  // namespace veltra::batch
