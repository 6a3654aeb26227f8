// Coordinate systems read through PROJ: by an authority's code and from the texts a user's file
// holds, the row each gives, the failures with PROJ's reason, and proj.db taken from the folder
// named first.
#include "gpkg/coordinate_system.h"

#include <proj.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace veltra::gpkg {
namespace {

// Binary mode and a std::string keep the bytes as stored, so a byte-order mark, line ends and
// Windows-1252 letters reach the reader untouched.
std::string Fixture(const char* name) {
  std::ifstream file(std::string(VELTRA_TEST_DATA) + "/gpkg/fixtures/systems/" + name,
                     std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The lower-case "epsg" must come back as "EPSG": the organization is the authority's spelling,
// not an echo of the argument.
TEST(SystemOfCode, TheAuthoritysSystemAsPROJGivesIt) {
  struct Case {
    const char* authority;
    std::int32_t code;
    const char* organization;
    // Equal to the code for the EPSG rows; the ESRI row keeps 102003 as its code but gets
    // kOwnSrsId here, which is why the two are checked apart.
    std::int32_t srsId;
    const char* name;
  } cases[] = {
      {"EPSG", 2271, "EPSG", 2271, "NAD83 / Pennsylvania North (ftUS)"},
      {"epsg", 32633, "EPSG", 32633, "WGS 84 / UTM zone 33N"},
      {"ESRI", 102003, "ESRI", kOwnSrsId, "USA_Contiguous_Albers_Equal_Area_Conic"},
  };
  for (const Case& c : cases) {
    const SystemReading reading = SystemOfCode(c.authority, c.code);
    ASSERT_TRUE(reading.read) << c.authority << c.code << ": " << reading.reason;
    EXPECT_EQ(reading.system.organization, c.organization) << c.code;
    EXPECT_EQ(reading.system.code, c.code);
    EXPECT_EQ(reading.system.srsId, c.srsId) << c.code;
    EXPECT_EQ(reading.system.name, c.name);
    // WKT 1 in GDAL's dialect, on one line, with the system's own authority at its end.
    const std::string& definition = reading.system.definition;
    EXPECT_EQ(definition.rfind("PROJCS[\"" + std::string(c.name) + "\",", 0), 0u) << definition;
    EXPECT_EQ(definition.find('\n'), std::string::npos) << definition;
    // The last two brackets close AUTHORITY and then PROJCS, so the code found is that of the
    // whole system and not of a datum or unit inside it. For 2271 the text ends in
    // AUTHORITY["EPSG","2271"]].
    EXPECT_TRUE(definition.ends_with("AUTHORITY[\"" + std::string(c.organization) + "\",\"" +
                                     std::to_string(c.code) + "\"]]"))
        << definition;
  }
  for (const char* authority : {"EPSG", "ESRI"}) {
    const SystemReading unknown = SystemOfCode(authority, 999999);
    EXPECT_FALSE(unknown.read) << authority;
    EXPECT_EQ(unknown.reason, "crs not found") << authority;
  }
}

// All forms go through one entry point, which is not told what the bytes hold. A system matched to
// an authority's gets that organization and code; one that matches none is still read, with "NONE"
// and kOwnSrsId in their place.
TEST(SystemOfText, EveryFormOfAFileIdentifiedOrItsOwn) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* organization;
    std::int32_t code;
    const char* name;
  } cases[] = {
      {"an ESRI .prj of EPSG:2180", Fixture("esri_2180.prj"), "EPSG", 2180, "ETRF2000-PL / CS92"},
      {"an ESRI .prj of an ESRI system", Fixture("esri_102003.prj"), "ESRI", 102003,
       "USA_Contiguous_Albers_Equal_Area_Conic"},
      {"WKT 1 behind a byte-order mark", Fixture("bom_32633.prj"), "EPSG", 32633,
       "WGS 84 / UTM zone 33N"},
      {"WKT 2", Fixture("wkt2_2271.wkt"), "EPSG", 2271, "NAD83 / Pennsylvania North (ftUS)"},
      {"an authority's code", Fixture("code_32633.txt"), "EPSG", 32633, "WGS 84 / UTM zone 33N"},
      {"PROJJSON", R"({"type": "GeographicCRS", "name": "WGS 84", "datum": {"type":
         "GeodeticReferenceFrame", "name": "World Geodetic System 1984", "ellipsoid": {"name":
         "WGS 84", "semi_major_axis": 6378137, "inverse_flattening": 298.257223563}},
         "coordinate_system": {"subtype": "ellipsoidal", "axis": [{"name": "Geodetic latitude",
         "abbreviation": "Lat", "direction": "north", "unit": "degree"},
         {"name": "Geodetic longitude", "abbreviation": "Lon", "direction": "east", "unit": "degree"}]}})",
       "EPSG", 4326, "WGS 84"},
      {"a PROJ string not quite any authority's", Fixture("proj_string.txt"), "NONE", kOwnSrsId,
       "unknown"},
      {"Windows-1252 bytes, a grid of its own", Fixture("cp1252_local.prj"), "NONE", kOwnSrsId,
       "Grille locale Z\xC3\xBCrich"},
  };
  for (const Case& c : cases) {
    const SystemReading reading = SystemOfText(c.bytes);
    ASSERT_TRUE(reading.read) << c.what << ": " << reading.reason;
    EXPECT_EQ(reading.system.organization, c.organization) << c.what;
    EXPECT_EQ(reading.system.code, c.code) << c.what;
    EXPECT_EQ(reading.system.srsId, std::string(c.organization) == "EPSG" ? c.code : kOwnSrsId)
        << c.what;
    EXPECT_EQ(reading.system.name, c.name) << c.what;
    // The definition is PROJ's WKT 1 of the authority's system, or of the file's own.
    EXPECT_TRUE(reading.system.definition.starts_with(c.code == 4326 ? "GEOGCS[\"" : "PROJCS[\""))
        << c.what << ": " << reading.system.definition;
    // A system of its own must not pass for an EPSG one. The text searched for stops before the
    // closing quote, so a longer code with the same first digits would be caught too.
    if (std::string(c.organization) == "NONE") {
      EXPECT_EQ(reading.system.definition.find("AUTHORITY[\"EPSG\",\"" + std::to_string(c.code)),
                std::string::npos);
    }
  }
  // The Windows-1252 name reaches the definition in UTF-8.
  EXPECT_NE(SystemOfText(Fixture("cp1252_local.prj")).system.definition.find("Z\xC3\xBCrich"),
            std::string::npos);
}

// Blanks and a byte-order mark count as nothing, so they give the same reason as a file of no
// bytes. The pipeline shows that being readable is not enough: what is read must be a coordinate
// system.
TEST(SystemOfText, WhatPROJCannotReadFailsWithItsReason) {
  struct Case {
    const char* what;
    // A std::string, so that the bytes may include NULs. The last row gives the length 11, nine
    // characters and two NULs; without it the text would end at the first NUL and be plain
    // EPSG:4326.
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"an empty file", Fixture("empty.prj"), "the file is empty"},
      {"blanks alone", "\xEF\xBB\xBF \r\n\t", "the file is empty"},
      {"words", Fixture("garbage.prj"), "unrecognized format / unknown name"},
      {"cut WKT", R"(PROJCS["x",GEOGCS[)", "missing ]"},
      {"an unknown code", "EPSG:999999", "crs not found"},
      {"an operation, not a system", "+proj=pipeline +step +proj=axisswap +order=2,1",
       "not a coordinate system"},
      {"NUL bytes", std::string("EPSG:4326\0\0", 11), "the file holds NUL bytes, it is no text"},
  };
  for (const Case& c : cases) {
    const SystemReading reading = SystemOfText(c.bytes);
    EXPECT_FALSE(reading.read) << c.what;
    EXPECT_EQ(reading.reason, c.reason) << c.what;
  }
}

// One system written two ways is one as PROJ compares them; two systems are not, nor a system
// and none.
TEST(EquivalentSystems, AsPROJComparesThem) {
  const CoordinateSystem utm = SystemOfCode("EPSG", 32633).system;
  // Its WKT without the authorities' codes of its parts, as a .prj may write it.
  CoordinateSystem written = utm;
  std::string& text = written.definition;
  // Each round cuts from the comma to the first closing bracket after it, that bracket included,
  // so ,AUTHORITY["EPSG","9001"] goes as a whole and the brackets around it still match. Every
  // round shortens the text, so the loop ends.
  for (std::size_t at; (at = text.find(",AUTHORITY[")) != std::string::npos;)
    text.erase(at, text.find(']', at) + 1 - at);
  // Without this check, a loop that removed nothing would leave the next line comparing a text
  // with itself.
  ASSERT_EQ(written.definition.find("AUTHORITY"), std::string::npos);
  EXPECT_TRUE(EquivalentSystems(utm, written));
  EXPECT_TRUE(EquivalentSystems(utm, SystemOfText(Fixture("code_32633.txt")).system));
  EXPECT_FALSE(EquivalentSystems(utm, SystemOfCode("EPSG", 2180).system));
  EXPECT_FALSE(EquivalentSystems(utm, SystemOfText(Fixture("esri_2180.prj")).system));
  EXPECT_FALSE(EquivalentSystems(utm, {}));
  EXPECT_TRUE(EquivalentSystems({}, {}));
}

// The "x" is the definition, which must not show up in the label. A system of organization "NONE"
// is described in words instead of by its code, and a default one gives an empty label.
TEST(SystemLabel, AuthorityCodeAndNameOrTheNameAlone) {
  EXPECT_EQ(SystemLabel({"EPSG", 2271, 2271, "NAD83 / Pennsylvania North (ftUS)", "x"}),
            "EPSG:2271, NAD83 / Pennsylvania North (ftUS)");
  EXPECT_EQ(SystemLabel({"NONE", kOwnSrsId, kOwnSrsId, "Local grid", "x"}),
            "a system of its own, Local grid");
  EXPECT_EQ(SystemLabel({}), "");
}

// proj.db in the folder UseDatabaseFolder names comes before PROJ's own: a copy whose name of
// EPSG:2271 is changed gives that name; without the copy, PROJ's own database serves again.
TEST(UseDatabaseFolder, ItsProjDbComesFirst) {
  // This context serves only to ask where PROJ's own proj.db lies. The path belongs to the
  // context, so it is copied before the context is destroyed.
  PJ_CONTEXT* context = proj_context_create();
  const std::string own = proj_context_get_database_path(context);
  proj_context_destroy(context);
  testing::TempFolder folder;
  const std::string copy = folder.File("proj.db");
  std::filesystem::copy_file(own, copy);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE projected_crs SET name = 'Beside the program' WHERE "
                         "auth_name = 'EPSG' AND code = '2271'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  UseDatabaseFolder(folder.path.string());
  EXPECT_EQ(SystemOfCode("EPSG", 2271).system.name, "Beside the program");
  // The folder stays named while its proj.db goes, so the next reading has to notice the missing
  // file and not hold on to the database used before.
  std::filesystem::remove(copy);
  EXPECT_EQ(SystemOfCode("EPSG", 2271).system.name, "NAD83 / Pennsylvania North (ftUS)");
  // The folder named holds from call to call, so it is cleared here; otherwise later tests in the
  // same process would still have it set.
  UseDatabaseFolder({});
}

}  // namespace
}  // namespace veltra::gpkg
