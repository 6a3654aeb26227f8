// The coordinate system of a GeoPackage's layers, as its row of gpkg_spatial_ref_sys gives it:
// an EPSG code, a WKT definition, both, or neither (the undefined Cartesian system of the
// GeoPackage standard, srs_id -1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltra::gpkg {

struct CoordinateSystem {
  std::int32_t epsgCode = 0;  // 0: no EPSG code
  std::string wkt;            // empty: no definition known to the program
  std::string name;           // srs_name; empty: made from the code or the WKT's own name
};

// The system with an EPSG code alone: the row names the organisation and code, its definition is
// "undefined" and readers take the definition from their own EPSG tables.
CoordinateSystem EpsgSystem(std::int32_t code);

// The system of a WKT text (a shapefile's .prj, say): the text as its definition, in UTF-8 (as it
// is when it is valid UTF-8, else read as Windows-1252: textio/utf8_text.h), its root's name as
// the name, and the EPSG code of its AUTHORITY["EPSG",N] (WKT 1) or ID["EPSG",N] (WKT 2) where
// the root of the text has one, not one of the parts inside it.
CoordinateSystem WktSystem(std::string_view wkt);

// The EPSG code that the root of `wkt` names, 0 where it names none.
std::int32_t RootEpsgCode(std::string_view wkt);

// The name between the first quotes of the WKT text (its root's name), empty where there is none.
std::string WktName(std::string_view wkt);

}  // namespace veltra::gpkg
