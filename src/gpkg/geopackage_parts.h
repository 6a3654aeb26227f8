// A GeoPackage written in parts that the caller may take back (CreateOptions::parts): one
// GeoPackage for many sources, each source's rows a part of their own, so that a source that
// fails leaves no row in it. A part is a savepoint of SQLite's, and the writer's own state of
// every layer (its rows not inserted yet, its feature count and extent, the tables made, the
// columns added and the shapes narrowed during the part) is taken back with it. Feature ids go
// on across the parts kept: 1, 2, 3 ... per table over the whole GeoPackage.
#pragma once

#include <string_view>

#include "gpkg/geopackage.h"

namespace veltra::gpkg {

// Begins a part whose rows get `partValue` in the part column (CreateOptions::partColumn; a
// text that must be UTF-8). A GeoPackage not created for parts, or a part begun already, fails
// with kMisuse.
Status BeginPart(GeoPackage& geoPackage, std::string_view partValue);

// Ends the part begun: `keep`, its rows stay (their insert may still wait); else every row and
// table of the part is taken back, and the layers are as they were at its beginning (a layer
// first declared in the part is gone: a later part declares it again). After a failure of the
// GeoPackage nothing can be taken back: it returns that failure, and the GeoPackage is of no use.
Status EndPart(GeoPackage& geoPackage, bool keep);

}  // namespace veltra::gpkg
