// The coordinate system of a GeoPackage's layers, as its row of gpkg_spatial_ref_sys gives it,
// and the reading of a system through PROJ: by an authority's code (EPSG:N, ESRI:N), or from the
// text of a file (WKT 1 and 2, ESRI's WKT, PROJJSON, a PROJ string, or an AUTHORITY:CODE). Every
// system read here is one PROJ knows: its name is PROJ's and its definition PROJ's WKT 1 in
// GDAL's dialect, as GDAL itself stores it. A system PROJ identifies as an authority's with full
// confidence is stored as that authority's (an ESRI .prj of EPSG:2180 is EPSG 2180).
//
// PROJ finds its database proj.db in the folder UseDatabaseFolder names first, then where PROJ
// itself looks (PROJ_DATA, and the folder it was built for: Debian's proj-data).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltra::gpkg {

// srs_id of a system that is not EPSG's, the first of the range the standard leaves free (as
// GDAL numbers them).
constexpr std::int32_t kOwnSrsId = 100000;

struct CoordinateSystem {
  // The authority of organization_coordsys_id ("EPSG", "ESRI"); "NONE" for a system of its own;
  // empty: no system, the undefined Cartesian system of the standard (srs_id -1).
  std::string organization;
  std::int32_t code = 0;   // organization_coordsys_id
  std::int32_t srsId = 0;  // the code for EPSG, kOwnSrsId for any other system
  std::string name;        // srs_name
  std::string definition;  // WKT 1, GDAL's dialect
};

// The outcome of reading a system: `read` false with PROJ's reason, or a short one of this
// reader's own ("the file is empty").
struct SystemReading {
  bool read = false;
  CoordinateSystem system;
  std::string reason;
};

// The folder where proj.db is looked for first (the programs' own folder, where the zip and the
// tarball carry it); empty: only where PROJ looks. Call before any reading.
void UseDatabaseFolder(std::string folder);

// The system `code` of `authority` (EPSG or ESRI, any letter case). Not read when PROJ does not
// know it.
SystemReading SystemOfCode(std::string_view authority, std::int32_t code);

// The system a file's bytes give: a UTF-8 byte-order mark dropped, bytes that are not UTF-8 read
// as Windows-1252. Not read when the text is empty or PROJ cannot read it as a coordinate system.
SystemReading SystemOfText(std::string_view bytes);

// Whether two systems are one as PROJ compares them (PJ_COMP_EQUIVALENT: the same system,
// whatever its names and the way its definition is written), read from their definitions; two
// without a system (organization empty) are one, a system and none are not.
bool EquivalentSystems(const CoordinateSystem& a, const CoordinateSystem& b);

// How the summary names a system: "EPSG:2271, NAD83 / Pennsylvania North (ftUS)"; a system of
// its own "a system of its own, NAME".
std::string SystemLabel(const CoordinateSystem& system);

}  // namespace veltra::gpkg
