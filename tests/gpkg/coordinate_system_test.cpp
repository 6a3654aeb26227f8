// The EPSG code at the root of a WKT text, for a system given by a .prj file alone.
#include "gpkg/coordinate_system.h"

#include <gtest/gtest.h>

namespace veltra::gpkg {
namespace {

TEST(RootEpsgCode, OnlyTheRootsAuthorityCounts) {
  struct Case {
    const char* what;
    const char* wkt;
    int code;
  } cases[] = {
      {"WKT 1 with the root's authority after its parts",
       R"w(PROJCS["WGS 84 / UTM zone 33N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],AUTHORITY["EPSG","4326"]],PROJECTION["Transverse_Mercator"],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AUTHORITY["EPSG","32633"]])w",
       32633},
      {"a .prj without the root's authority: the inner ones do not count",
       R"w(PROJCS["NAD_1983_StatePlane",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],AUTHORITY["EPSG","4269"]],PROJECTION["Lambert_Conformal_Conic"],UNIT["Foot_US",0.3048006096012192]])w",
       0},
      {"WKT 2 with ID and the code as a number",
       R"w(PROJCRS["CH1903+ / LV95",BASEGEOGCRS["CH1903+",DATUM["CH1903+",ELLIPSOID["Bessel 1841",6377397.155,299.1528128]],ID["EPSG",4150]],CONVERSION["Swiss Oblique Mercator 1995",METHOD["Hotine Oblique Mercator (variant B)",ID["EPSG",9815]]],ID["EPSG",2056]])w",
       2056},
      {"blanks, line ends and the authority's name in small letters",
       "PROJCS[\"x\",\n  GEOGCS[\"y\"],\n  authority[ \"epsg\" , \"3857\" ]\n]", 3857},
      {"another organisation's authority", R"w(PROJCS["x",AUTHORITY["ESRI","102100"]])w", 0},
      {"a bracket inside a quoted name", R"w(PROJCS["a ] b",AUTHORITY["EPSG","2154"]])w", 2154},
      {"a code that is not a number", R"w(PROJCS["x",AUTHORITY["EPSG","abc"]])w", 0},
      {"not WKT at all", "EPSG:32633", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RootEpsgCode(c.wkt), c.code) << c.what;
}

TEST(WktSystem, TakesTheTextTheRootsCodeAndName) {
  const CoordinateSystem system =
      WktSystem(R"w(PROJCS["ETRS89 / UTM zone 32N",GEOGCS["ETRS89"],AUTHORITY["EPSG","25832"]])w");
  EXPECT_EQ(system.epsgCode, 25832);
  EXPECT_EQ(system.name, "ETRS89 / UTM zone 32N");
  EXPECT_EQ(system.wkt.substr(0, 7), "PROJCS[");
}

}  // namespace
}  // namespace veltra::gpkg
