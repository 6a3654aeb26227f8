// Writes a GeoPackage with a layer of every kind VELTRA_BATCH makes of an export (the geometry
// types, Z and M flags, column types and NULLs of each), for the clients' tests
// (scripts/test.d/gpkg-clients) and the comparison of the Windows and ARM64 builds' with Linux's
// (scripts/test.d/wine-e2e, scripts/test.d/aarch64-e2e):
//
//   veltra_gpkg_sample OUTPUT [--epsg N | --wkt FILE] [--last-change TIME]
//
// Without --epsg or --wkt the layers get the undefined Cartesian system. blocked_obstructions is
// declared and given no feature, so it must be absent. Exits 0, or 1 with the writer's message.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "gpkg/geopackage.h"
#include "textio/platform.h"

namespace {

using namespace veltra::gpkg;

// The two flags are Z and M, and they fix how many doubles a vertex takes in the flat coordinate
// lists of WriteLayers: 2 for kPoint, kLine and the polygons, 3 for kPointZ and kLineZ, 4 for
// kLineZm. A list of another width does not fit its layer and makes AddFeature fail.
constexpr GeometryShape kPoint{GeometryType::Point, false, false};
constexpr GeometryShape kPointZ{GeometryType::Point, true, false};
constexpr GeometryShape kLine{GeometryType::LineString, false, false};
constexpr GeometryShape kLineZ{GeometryType::LineString, true, false};
constexpr GeometryShape kLineZm{GeometryType::LineString, true, true};
constexpr GeometryShape kPolygon{GeometryType::Polygon, false, false};
constexpr GeometryShape kMultiPolygon{GeometryType::MultiPolygon, false, false};

// The order of these columns in a layer's declaration is the order its values must be given in for
// each feature.
Column Text(const char* name) { return {name, ColumnType::Text}; }
Column Integer(const char* name) { return {name, ColumnType::Integer}; }
Column Real(const char* name) { return {name, ColumnType::Real}; }

// For geometries without ring or polygon ends. A vector braced in at the call lives to the end of
// the full expression, so the result is passed straight to Add and not kept in a variable.
Geometry Vertices(const std::vector<double>& coordinates) { return {false, coordinates, {}, {}}; }

// Add drops the Status of AddFeature because the GeoPackage keeps its first failure: later calls
// return it again, and so does Finish, where main reads it.
struct Sample {
  GeoPackage geoPackage;
  void Add(int layer, const Geometry& geometry, std::initializer_list<Value> values) {
    AddFeature(geoPackage, layer, geometry, std::span<const Value>(values.begin(), values.size()));
  }
};

// Declares the layers first, then adds their features through the indices DeclareLayer returned.
// Each value list must have one value for each column, of the column's type or NULL:
// cross_sections has the 4 columns of section and 10 more, so its features carry 14 values. The
// GeoPackage must have been created already, and the caller must call Finish afterwards.
void WriteLayers(Sample& s) {
  GeoPackage& g = s.geoPackage;
  const std::vector<Column> section = {Text("river"), Text("reach"), Text("station"),
                                       Integer("interpolated")};
  // Puts the section columns before a layer's own, working on a copy so that section stays the
  // same for the next layer. Hence the values of these layers start with river, reach, station and
  // interpolated.
  auto with = [&](std::vector<Column> more) {
    std::vector<Column> columns = section;
    columns.insert(columns.end(), more.begin(), more.end());
    return columns;
  };
  const int crossSections = DeclareLayer(
      g, {"cross_sections", kLine,
          with({Text("node_name"), Real("bank_left"), Real("bank_right"), Real("length_left"),
                Real("length_channel"), Real("length_right"), Text("n_values"),
                Integer("ground_points"), Real("wse_PF_1"), Real("wse_PF_2")})});
  const int surfaceLines = DeclareLayer(g, {"surface_lines", kLineZ, with({Integer("points")})});
  const int surfacePoints = DeclareLayer(
      g, {"surface_points", kPointZ, with({Integer("point"), Real("distance"), Real("z")})});
  const int bankPoints =
      DeclareLayer(g, {"bank_points", kPoint, with({Text("side"), Real("fraction")})});
  const int extents =
      DeclareLayer(g, {"water_surface_extents", kLine, with({Text("profile"), Real("elevation")})});
  const int centerlines =
      DeclareLayer(g, {"centerlines",
                       kLineZm,
                       {Text("river"), Text("reach"), Integer("from_point"), Integer("to_point")}});
  const int networkPoints = DeclareLayer(g, {"network_points", kPoint, {Integer("id"), Real("z")}});
  const int floods = DeclareLayer(g, {"flood_extents", kMultiPolygon, {Text("profile")}});
  const int storage =
      DeclareLayer(g, {"storage_areas", kPolygon, {Text("id"), Text("elevation_volume")}});
  const int ineffective = DeclareLayer(g, {"ineffective_areas", kPolygon, {Text("id")}});
  const int blocked = DeclareLayer(g, {"blocked_obstructions", kPolygon, {Text("id")}});
  const int levees = DeclareLayer(g, {"levees", kLineZ, {Text("id")}});
  const int structures =
      DeclareLayer(g, {"structures",
                       kLine,
                       {Text("kind"), Text("river"), Text("reach"), Text("station"),
                        Text("node_name"), Real("us_distance"), Real("top_width")}});
  const int profiles =
      DeclareLayer(g, {"structure_profiles",
                       kLineZ,
                       {Text("kind"), Text("river"), Text("reach"), Text("station")}});
  // GeometryType::None makes an attributes table with no geometry column, so its rows are added
  // with kNullGeometry.
  const int header = DeclareLayer(
      g, {"header", {GeometryType::None, false, false}, {Text("name"), Text("value")}});
  (void)blocked;

  // Two sections, the second starred and without a cut line.
  s.Add(crossSections, Vertices({500100.25, 5200000.5, 500180.75, 5200040.125}),
        {TextValue("Rhône"), TextValue("Upper"), TextValue("1200.5"), IntegerValue(0),
         TextValue("Weir, \"old\""), RealValue(0.25), RealValue(0.75), RealValue(10.5),
         RealValue(12), RealValue(9.75), TextValue("0 0.035; 0.25 0.03; 0.75 0.035"),
         IntegerValue(3), RealValue(101.5), RealValue(102.25)});
  // The seven NULLs in a row run from node_name to n_values. ground_points is 0, not NULL, and of
  // the two water surface columns only the second is NULL, so the row mixes values and NULLs in
  // REAL columns.
  s.Add(crossSections, kNullGeometry,
        {TextValue("Rhône"), TextValue("Upper"), TextValue("1100"), IntegerValue(1), NullValue(),
         NullValue(), NullValue(), NullValue(), NullValue(), NullValue(), NullValue(),
         IntegerValue(0), RealValue(100.75), NullValue()});
  s.Add(surfaceLines,
        Vertices({500100.25, 5200000.5, 101.25, 500140.5, 5200020.3125, 98.5, 500180.75,
                  5200040.125, 101.75}),
        {TextValue("Rhône"), TextValue("Upper"), TextValue("1200.5"), IntegerValue(0),
         IntegerValue(3)});
  // Each row is X, Y, Z and distance, at the vertices of the surface line above. Z is used twice,
  // as the geometry's third coordinate and as the column z, and the points are numbered from 1.
  const double points[3][4] = {{500100.25, 5200000.5, 101.25, 0},
                               {500140.5, 5200020.3125, 98.5, 44.97},
                               {500180.75, 5200040.125, 101.75, 89.94}};
  for (int i = 0; i < 3; ++i) {
    s.Add(surfacePoints, Vertices({points[i][0], points[i][1], points[i][2]}),
          {TextValue("Rhône"), TextValue("Upper"), TextValue("1200.5"), IntegerValue(0),
           IntegerValue(i + 1), RealValue(points[i][3]), RealValue(points[i][2])});
  }
  // Both bank points lie on the first section's cut line at their fraction of it: at 0.25, X is
  // 500100.25 + 0.25 * 80.5 = 500120.375 and Y is 5200000.5 + 0.25 * 39.625 = 5200010.40625.
  s.Add(bankPoints, Vertices({500120.375, 5200010.40625}),
        {TextValue("Rhône"), TextValue("Upper"), TextValue("1200.5"), IntegerValue(0),
         TextValue("left"), RealValue(0.25)});
  s.Add(bankPoints, Vertices({500160.625, 5200030.21875}),
        {TextValue("Rhône"), TextValue("Upper"), TextValue("1200.5"), IntegerValue(0),
         TextValue("right"), RealValue(0.75)});
  s.Add(extents, Vertices({500110, 5200005, 500170, 5200035}),
        {TextValue("Rhône"), TextValue("Upper"), TextValue("1200.5"), IntegerValue(0),
         TextValue("PF 1"), RealValue(101.5)});
  s.Add(extents, Vertices({500105, 5200002.5, 500175, 5200037.5}),
        {TextValue("Rhône"), TextValue("Upper"), TextValue("1200.5"), IntegerValue(0),
         TextValue("PF 2"), NullValue()});
  // Four doubles a vertex, X, Y, Z and M: three vertices, with M running 0, 150, 400.
  s.Add(centerlines,
        Vertices(
            {500000, 5199900, 105, 0, 500140.5, 5200020.3125, 99, 150, 500300, 5200200, 97, 400}),
        {TextValue("Rhône"), TextValue("Upper"), IntegerValue(1), IntegerValue(2)});
  s.Add(networkPoints, Vertices({500000, 5199900}), {IntegerValue(1), RealValue(105)});
  s.Add(networkPoints, Vertices({500300, 5200200}), {IntegerValue(2), NullValue()});
  {
    const std::vector<double> rings = {500090, 5199990, 500190, 5199990, 500190, 5200050,
                                       500090, 5200050, 500090, 5199990, 500200, 5200060,
                                       500220, 5200060, 500210, 5200080, 500200, 5200060};
    // Ends are exclusive and cumulative. Ring ends count vertices: the first ring is vertices 0 to
    // 4, the second 5 to 8, each closed by repeating its first vertex. Polygon ends count rings,
    // so each polygon here has one ring.
    const std::uint32_t ringEnds[] = {5, 9};
    const std::uint32_t polygonEnds[] = {1, 2};
    s.Add(floods, {false, rings, ringEnds, polygonEnds}, {TextValue("PF 1")});
  }
  // A polygon of a single ring needs no ring ends: its four vertices, the last equal to the first,
  // are the whole ring.
  s.Add(storage, Vertices({500400, 5200300, 500500, 5200300, 500500, 5200400, 500400, 5200300}),
        {TextValue("Pond"), TextValue("95 0; 96 1500; 97 4200")});
  s.Add(storage, Vertices({500600, 5200300, 500700, 5200300, 500700, 5200400, 500600, 5200300}),
        {TextValue("Basin 2"), NullValue()});
  {
    const std::vector<double> withHole = {500100, 5200000, 500130, 5200000, 500130, 5200030,
                                          500100, 5200000, 500120, 5200005, 500125, 5200005,
                                          500125, 5200010, 500120, 5200005};
    // Vertices 0 to 3 are the outer ring and 4 to 7 the hole inside it. Both belong to one
    // polygon, so the polygon ends stay empty.
    const std::uint32_t ringEnds[] = {4, 8};
    s.Add(ineffective, {false, withHole, ringEnds, {}}, {TextValue("1200.5 left")});
  }
  s.Add(levees, Vertices({500100, 5200000, 102.5, 500200, 5200050, 102.25}), {TextValue("L1")});
  s.Add(structures, Vertices({500250, 5200100, 500260, 5200140}),
        {TextValue("bridge/culvert"), TextValue("Rhône"), TextValue("Upper"), TextValue("1150"),
         TextValue("Old bridge"), RealValue(12.5), RealValue(8)});
  s.Add(structures, Vertices({500270, 5200150, 500280, 5200190}),
        {TextValue("inline"), TextValue("Rhône"), TextValue("Upper"), TextValue("1125"),
         NullValue(), NullValue(), NullValue()});
  s.Add(profiles, Vertices({500250, 5200100, 103, 500255, 5200120, 99.5, 500260, 5200140, 103}),
        {TextValue("bridge/culvert"), TextValue("Rhône"), TextValue("Upper"), TextValue("1150")});
  s.Add(header, kNullGeometry, {TextValue("UNITS"), TextValue("METRIC")});
  s.Add(header, kNullGeometry, {TextValue("PROFILE NAMES"), TextValue("PF 1,PF 2")});
}

}  // namespace

// Exits 2 for a missing output path or a coordinate system that cannot be read, both before Create
// is called, and 1 once the writer itself has failed.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: veltra_gpkg_sample OUTPUT [--epsg N | --wkt FILE] [--last-change TIME]\n",
               stderr);
    return 2;
  }
  CreateOptions options;
  UseDatabaseFolder(veltra::platform::ProgramFolder());  // proj.db beside it, as beside the programs
  // Options come in pairs of name and value, and the bound keeps argv[i + 1] a real argument. When
  // a system is given more than once, the last one stands.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--epsg" || option == "--wkt") {
      SystemReading reading;
      if (option == "--epsg") {
        reading = SystemOfCode("EPSG", std::atoi(argv[i + 1]));
      } else {
        // Binary mode keeps the line ends as they are on Windows too. A file that cannot be opened
        // reads as an empty text, which SystemOfText then has to judge.
        std::ifstream file(argv[i + 1], std::ios::binary);
        reading = SystemOfText(std::string(std::istreambuf_iterator<char>(file), {}));
      }
      if (!reading.read) {
        std::fprintf(stderr, "veltra_gpkg_sample: %s: %s\n", argv[i + 1], reading.reason.c_str());
        return 2;
      }
      options.system = reading.system;
    } else if (option == "--last-change") {
      // This time goes into last_change of gpkg_contents; giving the same one to two runs keeps
      // that column from differing between their files.
      options.lastChange = argv[i + 1];
    }
  }
  Sample sample;
  Status status = Create(sample.geoPackage, argv[1], options);
  if (!Failed(status)) {
    WriteLayers(sample);
    // Finish also reports what failed inside WriteLayers, which returns nothing itself, so this
    // one status covers declarations, features and the closing steps.
    status = Finish(sample.geoPackage);
  }
  if (Failed(status)) {
    std::fprintf(stderr, "veltra_gpkg_sample: %s (SQLite code %d)\n", status.message.c_str(),
                 status.sqliteCode);
    return 1;
  }
  return 0;
}
