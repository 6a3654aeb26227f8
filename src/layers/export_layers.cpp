#include "layers/export_layers.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "export/keyword_line.h"
#include "gpkg/layer_styles.h"
#include "gpkg/shape_narrowing.h"
#include "gpkg/sql_identifier.h"
#include "layers/default_styles.h"
#include "layers/river_station.h"
#include "layers/water_surface.h"
#include "number/planar_distance.h"
#include "number/read_double.h"
#include "number/shortest_double.h"
#include "textio/csv_field.h"

namespace veltra {

namespace {

using gpkg::Column;
using gpkg::ColumnType;
using gpkg::Geometry;
using gpkg::GeometryShape;
using gpkg::GeometryType;
using gpkg::Value;

constexpr GeometryShape kPoint{GeometryType::Point, false, false};
constexpr GeometryShape kPointZ{GeometryType::Point, true, false};
constexpr GeometryShape kLine{GeometryType::LineString, false, false};
constexpr GeometryShape kLineZ{GeometryType::LineString, true, false};
constexpr GeometryShape kMultiPolygon{GeometryType::MultiPolygon, false, false};
constexpr GeometryShape kLineZm{GeometryType::LineString, true, true};
// Scratch that a large block made larger than this (in doubles) is given back after it, so that
// the writer's room follows the block being written, not the largest one so far.
constexpr std::size_t kScratchKept = 64 * 1024;


Column Text(const char* name) { return {name, ColumnType::Text}; }
Column Integer(const char* name) { return {name, ColumnType::Integer}; }
Column Real(const char* name) { return {name, ColumnType::Real}; }

std::vector<Column> SectionColumns(std::vector<Column> more) {
  std::vector<Column> columns = {Text("river"), Text("reach"), Text("station"),
                                 Real("river_station"), Integer("interpolated")};
  columns.insert(columns.end(), more.begin(), more.end());
  return columns;
}

Value OptionalReal(const std::optional<double>& value) {
  return value ? gpkg::RealValue(*value) : gpkg::NullValue();
}
Value OptionalInteger(const std::optional<std::int64_t>& value) {
  return value ? gpkg::IntegerValue(*value) : gpkg::NullValue();
}
Value OptionalText(std::string_view text) {
  return text.empty() ? gpkg::NullValue() : gpkg::TextValue(text);
}
// The number a text of the export gives, NULL where it is none.
Value NumberOf(std::string_view text) {
  const DoubleRead read = ReadDouble(text);
  return read.status == DoubleStatus::Ok ? gpkg::RealValue(read.value) : gpkg::NullValue();
}
Value RiverStationValue(std::string_view station) { return OptionalReal(RiverStation(station)); }

Geometry Vertices(const std::vector<double>& coordinates) { return {false, coordinates, {}, {}}; }

// How a warning names the feature: "cross-section North Creek / Upper / 215.5".
std::string SectionName(const char* what, const std::string& river, const std::string& reach,
                        const std::string& station) {
  return std::string(what) + " " + river + " / " + reach + " / " + station;
}

bool Writing(const LayerWriter& writer) {
  return writer.geoPackage != nullptr && !gpkg::Failed(writer.status);
}

void Declare(LayerWriter& writer, int& layer, const char* name, GeometryShape shape,
             std::vector<Column> columns, int contentsRank = 0) {
  if (layer < 0) {
    layer = gpkg::DeclareLayer(*writer.geoPackage,
                               {name, shape, std::move(columns), contentsRank});
  }
}

// An attributes table, whose rows are no features.
bool IsTable(const LayerWriter& writer, int layer) {
  return layer == writer.header || layer == writer.waterElevations || layer == writer.nValues;
}

void Add(LayerWriter& writer, int layer, const Geometry& geometry,
         std::initializer_list<Value> values) {
  if (!Writing(writer)) return;
  writer.status = gpkg::AddFeature(*writer.geoPackage, layer, geometry,
                                   std::span<const Value>(values.begin(), values.size()));
  if (!IsTable(writer, layer)) ++writer.features;
}

// The columns of an attributes table of the sections, one row a value of a section: the
// section's fid in cross_sections, its river, reach and station, and the table's own two.
std::vector<Column> SectionTableColumns(Column first, Column second) {
  return {Integer("section_fid"), Text("river"), Text("reach"), Text("station"), std::move(first),
          std::move(second)};
}

// One row of such a table for the section just added to cross_sections: `section` its fid,
// river, reach and station.
void AddSectionRow(LayerWriter& writer, int layer, const Value (&section)[4], Value first,
                   Value second) {
  Add(writer, layer, gpkg::kNullGeometry,
      {section[0], section[1], section[2], section[3], first, second});
}

// The same for a geometry in writer.coordinates, whose room the GeoPackage gives back once a
// large geometry is encoded.
void AddScratch(LayerWriter& writer, int layer, const Geometry& geometry,
                std::initializer_list<Value> values) {
  if (!Writing(writer)) return;
  writer.status =
      gpkg::AddFeatureGivingBack(*writer.geoPackage, layer, geometry, writer.coordinates,
                                 std::span<const Value>(values.begin(), values.size()));
  ++writer.features;
}

void AddValues(LayerWriter& writer, int layer, const Geometry& geometry,
               const std::vector<Value>& values) {
  if (!Writing(writer)) return;
  writer.status = gpkg::AddFeature(*writer.geoPackage, layer, geometry, values);
  ++writer.features;
}

// A polygon ring as the GeoPackage has it: closed, its last vertex its first.
void AppendRing(std::vector<double>& coordinates, const PlanPoint* first, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    coordinates.push_back(first[i].x);
    coordinates.push_back(first[i].y);
  }
  if (count > 0 && (first[0].x != first[count - 1].x || first[0].y != first[count - 1].y)) {
    coordinates.push_back(first[0].x);
    coordinates.push_back(first[0].y);
  }
}

void TakeHeader(LayerWriter& writer, const HeaderRecord& header) {
  writer.profileNames = header.profileNames;
  writer.systemHeader.clear();
  for (const HeaderEntry& entry : header.entries) {
    for (const char* keyword : {"MAP PROJECTION", "PROJECTION ZONE", "DATUM", "UNITS"}) {
      if (IsKeyword(entry.keyword, keyword)) writer.systemHeader.push_back(entry);
    }
  }
  if (writer.geoPackage == nullptr) return;
  Declare(writer, writer.header, "header", {GeometryType::None, false, false},
          {Text("name"), Text("value")});
  for (const HeaderEntry& entry : header.entries) {
    Add(writer, writer.header, gpkg::kNullGeometry,
        {gpkg::TextValue(entry.keyword), gpkg::TextValue(entry.value)});
  }
}

void DeclareSectionLayers(LayerWriter& writer) {
  if (writer.crossSections >= 0) return;
  std::vector<Column> columns = SectionColumns(
      {Text("node_name"), Real("bank_left"), Real("bank_right"), Real("length_left"),
       Real("length_channel"), Real("length_right"), Text("n_values"), Integer("ground_points")});
  // A wse_ column per profile where they are at most kMaxWseColumns and the build's SQLite
  // takes that many columns; else the water elevations are in water_elevations alone. In a
  // GeoPackage of many exports, the layer's wse_ columns are those of every export: the bounds
  // hold for all of them together.
  const std::size_t room = gpkg::ColumnLimit(*writer.geoPackage);
  const std::size_t profiles = writer.profileNames.size();
  const std::size_t ownColumns = columns.size();
  std::vector<Column> withWse = columns;
  for (const std::string& name : export_layers_detail::WseColumnNames(writer.profileNames))
    withWse.push_back({name, ColumnType::Real});
  const std::size_t total =
      gpkg::ColumnsOnceDeclared(*writer.geoPackage, "cross_sections", withWse);
  if (profiles <= kMaxWseColumns && total - ownColumns <= kMaxWseColumns && total <= room) {
    columns = std::move(withWse);
  } else {
    writer.profilesInTableOnly = static_cast<std::int64_t>(profiles);
  }
  Declare(writer, writer.crossSections, "cross_sections", kLine, std::move(columns));
  if (!writer.profileNames.empty()) {
    Declare(writer, writer.waterElevations, "water_elevations", {GeometryType::None, false, false},
            SectionTableColumns(Text("profile"), Real("elevation")));
  }
  Declare(writer, writer.nValues, "n_values", {GeometryType::None, false, false},
          SectionTableColumns(Real("fraction"), Real("n")));
  Declare(writer, writer.surfaceLines, "surface_lines", kLineZ, SectionColumns({Integer("points")}));
  Declare(writer, writer.surfacePoints, "surface_points", kPointZ,
          SectionColumns({Integer("point"), Real("distance"), Real("z")}));
  Declare(writer, writer.bankPoints, "bank_points", kPoint,
          SectionColumns({Text("side"), Real("fraction")}));
  Declare(writer, writer.extents, "water_surface_extents", kLine,
          SectionColumns({Text("profile"), Real("elevation")}));
  Declare(writer, writer.waterSurfaces, "water_surfaces", kLineZ,
          SectionColumns({Text("profile"), Real("elevation")}));
}

// The section's rows of water_elevations (every profile, NULL where the section gives no
// elevation) and of n_values (every NVALUES pair).
void AddSectionTableRows(LayerWriter& writer, const CrossSectionRecord& section,
                         const Value (&key)[4]) {
  for (std::size_t k = 0; k < writer.profileNames.size() && writer.waterElevations >= 0; ++k) {
    AddSectionRow(writer, writer.waterElevations, key, gpkg::TextValue(writer.profileNames[k]),
                  k < section.waterElevations.size() ? OptionalReal(section.waterElevations[k])
                                                     : gpkg::NullValue());
  }
  for (const NumberPair& pair : section.nValues)
    AddSectionRow(writer, writer.nValues, key, NumberOf(pair.first), NumberOf(pair.second));
}

// The section's water_surfaces: one per profile with a water elevation, between that profile's
// extent points where the section gives them; none for a profile whose extent line could not be
// read, whose ends are not known.
void AddWaterSurfaces(LayerWriter& writer, const CrossSectionRecord& section,
                      std::span<const Value> key) {
  for (std::size_t k = 0; k < section.waterElevations.size(); ++k) {
    if (!section.waterElevations[k]) continue;
    const double elevation = *section.waterElevations[k];
    const ExtentLine* extent =
        k < section.waterSurfaceExtents.size() ? &section.waterSurfaceExtents[k] : nullptr;
    if (extent != nullptr && extent->lost) continue;
    WaterSurfaceLine(section.cutLine, extent, elevation, writer.surface);
    // A line of fewer than two distinct vertices (a cut line that is none, extent points that
    // fall together) is left out, as the lines that only draw part of a feature are.
    if (!gpkg::HasDistinctVertices(writer.surface, 3, 2)) continue;
    Add(writer, writer.waterSurfaces, Vertices(writer.surface),
        {key[0], key[1], key[2], key[3], key[4],
         k < writer.profileNames.size() ? gpkg::TextValue(writer.profileNames[k])
                                        : gpkg::NullValue(),
         gpkg::RealValue(elevation)});
  }
}

// The Station of each ground point as the XYZ table has it: the library's plan distance and
// step on the tables' own numbers, from 0 at the section's first point. The reading gives them
// (tableStations); where it gave none (a record not read from lines) they are made of the
// record's numbers.
const std::vector<double>& Stations(LayerWriter& writer, const CrossSectionRecord& section) {
  std::vector<double>& out = writer.tableStations;
  const std::size_t count = section.groundPoints.size();
  if (out.size() == count) return out;
  out.clear();
  double Station = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const GroundPoint& point = section.groundPoints[i];
    if (i > 0) {
      const GroundPoint& previous = section.groundPoints[i - 1];
      Station = AdvanceStation(Station, PlanarDistance(point.x, point.y, previous.x, previous.y));
    }
    out.push_back(Station);
  }
  return out;
}

// The values of a list of vertices side by side (export_records.h): X, Y (Z, M) a vertex.
template <typename Vertex>
std::span<const double> ValuesOf(const std::vector<Vertex>& vertices) {
  return {reinterpret_cast<const double*>(vertices.data()),
          vertices.size() * (sizeof(Vertex) / sizeof(double))};
}

void WritePointsTable(LayerWriter& writer, const CrossSectionRecord& section,
                      const std::vector<double>& stations) {
  std::string prefix;
  AppendCsvField(prefix, section.river);
  prefix += ',';
  AppendCsvField(prefix, section.reach);
  prefix += ',';
  AppendCsvField(prefix, section.station);
  prefix += section.interpolated ? ",1," : ",0,";
  std::string& line = writer.line;
  for (std::size_t i = 0; i < section.groundPoints.size(); ++i) {
    const GroundPoint& point = section.groundPoints[i];
    line = prefix;
    line += std::to_string(i + 1);
    for (const double value : {stations[i], point.x, point.y, point.z}) {
      line += ',';
      AppendShortestDouble(line, value);
    }
    line += "\r\n";
    WriteText(*writer.pointsTable, line);
  }
}

// The section's row of the sheet cross_sections and its points' rows of ground_points, the
// sheets declared at the first section (the wse_ columns those of the header before it).
void WriteWorkbookRows(LayerWriter& writer, const CrossSectionRecord& section,
                       const std::vector<double>& stations) {
  using workbook::EmptyCell;
  using workbook::NumberCell;
  using workbook::TextCell;
  workbook::Workbook& book = *writer.workbook;
  if (writer.sectionSheet < 0) {
    std::vector<std::string> columns = {"river",          "reach",        "station",
                                        "river_station",  "interpolated", "node_name",
                                        "bank_left",      "bank_right",   "length_left",
                                        "length_channel", "length_right", "n_values",
                                        "ground_points"};
    // The wse_ columns as the layer has them: for at most kMaxWseColumns profiles.
    if (writer.profileNames.size() <= kMaxWseColumns) {
      for (std::string& name : export_layers_detail::WseColumnNames(writer.profileNames))
        columns.push_back(std::move(name));
    }
    writer.sectionSheet = workbook::DeclareSheet(book, "cross_sections", std::move(columns));
    writer.pointSheet = workbook::DeclareSheet(
        book, "ground_points",
        {"river", "reach", "station", "interpolated", "point", "distance", "x", "y", "z"});
  }
  const auto optional = [](const std::optional<double>& value) {
    return value ? NumberCell(*value) : EmptyCell();
  };
  std::string& nValues = writer.text;
  nValues.clear();
  for (const NumberPair& pair : section.nValues) {
    if (!nValues.empty()) nValues += "; ";
    nValues += pair.first + " " + pair.second;
  }
  std::vector<workbook::Cell>& cells = writer.cells;
  cells = {TextCell(section.river),
           TextCell(section.reach),
           TextCell(section.station),
           optional(RiverStation(section.station)),
           NumberCell(section.interpolated ? 1 : 0),
           TextCell(section.nodeName),
           optional(section.bankLeft),
           optional(section.bankRight),
           optional(section.lengthLeft),
           optional(section.lengthChannel),
           optional(section.lengthRight),
           TextCell(nValues),
           NumberCell(static_cast<double>(section.groundPoints.size()))};
  const std::size_t wse = writer.profileNames.size() <= kMaxWseColumns ? writer.profileNames.size() : 0;
  for (std::size_t k = 0; k < wse; ++k) {
    cells.push_back(k < section.waterElevations.size() ? optional(section.waterElevations[k])
                                                       : EmptyCell());
  }
  workbook::AddRow(book, writer.sectionSheet, cells);
  for (std::size_t i = 0; i < section.groundPoints.size(); ++i) {
    const GroundPoint& point = section.groundPoints[i];
    cells = {TextCell(section.river),
             TextCell(section.reach),
             TextCell(section.station),
             NumberCell(section.interpolated ? 1 : 0),
             NumberCell(static_cast<double>(i + 1)),
             NumberCell(stations[i]),
             NumberCell(point.x),
             NumberCell(point.y),
             NumberCell(point.z)};
    workbook::AddRow(book, writer.pointSheet, cells);
  }
}

void TakeSection(LayerWriter& writer, const CrossSectionRecord& section) {
  writer.groundPoints += static_cast<std::int64_t>(section.groundPoints.size());
  ++writer.sections;
  const std::vector<double>& stations = Stations(writer, section);
  if (writer.pointsTable != nullptr) WritePointsTable(writer, section, stations);
  if (writer.workbook != nullptr) WriteWorkbookRows(writer, section, stations);
  if (!Writing(writer)) return;
  DeclareSectionLayers(writer);

  const Value river = gpkg::TextValue(section.river), reach = gpkg::TextValue(section.reach),
              station = gpkg::TextValue(section.station),
              riverStation = RiverStationValue(section.station),
              interpolated = gpkg::IntegerValue(section.interpolated ? 1 : 0);
  std::vector<double>& xy = writer.coordinates;
  xy.clear();
  for (const PlanPoint& point : section.cutLine) {
    xy.push_back(point.x);
    xy.push_back(point.y);
  }
  std::string& nValues = writer.text;
  nValues.clear();
  for (const NumberPair& pair : section.nValues) {
    if (!nValues.empty()) nValues += "; ";
    nValues += pair.first + " " + pair.second;
  }
  std::vector<Value> values = {river,
                               reach,
                               station,
                               riverStation,
                               interpolated,
                               OptionalText(section.nodeName),
                               OptionalReal(section.bankLeft),
                               OptionalReal(section.bankRight),
                               OptionalReal(section.lengthLeft),
                               OptionalReal(section.lengthChannel),
                               OptionalReal(section.lengthRight),
                               section.nValues.empty() ? gpkg::NullValue() : gpkg::TextValue(nValues),
                               gpkg::IntegerValue(static_cast<std::int64_t>(section.groundPoints.size()))};
  // One value per wse_ column: the profiles of the header the layer was declared with.
  const std::size_t columns = gpkg::ColumnCount(*writer.geoPackage, writer.crossSections);
  for (std::size_t k = 0; values.size() < columns; ++k) {
    values.push_back(k < section.waterElevations.size() ? OptionalReal(section.waterElevations[k])
                                                        : gpkg::NullValue());
  }
  const std::size_t profiles = writer.profileNames.size();
  const auto name = [&section] {
    return SectionName("cross-section", section.river, section.reach, section.station);
  };
  const Geometry cutLine = LineGeometry(writer.notes, xy, 2, !section.cutLine.empty(), section.line,
                                        [&] { return "the cut line of " + name(); });
  AddValues(writer, writer.crossSections, cutLine, values);
  const Value sectionKey[4] = {
      gpkg::IntegerValue(gpkg::FeatureCount(*writer.geoPackage, writer.crossSections)), river,
      reach, station};
  AddSectionTableRows(writer, section, sectionKey);

  const std::size_t count = section.groundPoints.size();
  if (count >= 2) {  // written straight from the record's X, Y, Z
    const std::span<const double> ground = ValuesOf(section.groundPoints);
    if (LineKept(writer.notes, ground, 3, section.line,
                 [&] { return "the surface line of " + name(); }))
      Add(writer, writer.surfaceLines, {false, ground, {}, {}},
          {river, reach, station, riverStation, interpolated,
           gpkg::IntegerValue(static_cast<std::int64_t>(count))});
  }
  for (std::size_t i = 0; i < count; ++i) {
    const GroundPoint& point = section.groundPoints[i];
    const double xyz[3] = {point.x, point.y, point.z};
    Add(writer, writer.surfacePoints, {false, xyz, {}, {}},
        {river, reach, station, riverStation, interpolated,
         gpkg::IntegerValue(static_cast<std::int64_t>(i + 1)), gpkg::RealValue(stations[i]),
         gpkg::RealValue(point.z)});
  }
  if (!cutLine.isNull) {  // a bank point lies on the cut line
    const struct {
      const std::optional<double>& fraction;
      const char* side;
    } banks[] = {{section.bankLeft, "left"}, {section.bankRight, "right"}};
    for (const auto& bank : banks) {
      if (!bank.fraction) continue;
      const PlanPoint at = export_layers_detail::PointAlong(section.cutLine, *bank.fraction);
      const double point[2] = {at.x, at.y};
      Add(writer, writer.bankPoints, {false, point, {}, {}},
          {river, reach, station, riverStation, interpolated, gpkg::TextValue(bank.side),
           gpkg::RealValue(*bank.fraction)});
    }
  }
  for (std::size_t k = 0; k < section.waterSurfaceExtents.size(); ++k) {
    const ExtentLine& extent = section.waterSurfaceExtents[k];
    if (extent.lost) continue;  // its place keeps the profiles of the others
    xy.assign({extent.xLeft, extent.yLeft, extent.xRight, extent.yRight});
    if (!LineKept(writer.notes, xy, 2, section.line, [&] {
          return "water surface extent " + std::to_string(k + 1) + " of " + name();
        }))
      continue;
    Add(writer, writer.extents, Vertices(xy),
        {river, reach, station, riverStation, interpolated,
         k < profiles ? gpkg::TextValue(writer.profileNames[k]) : gpkg::NullValue(),
         k < section.waterElevations.size() ? OptionalReal(section.waterElevations[k])
                                            : gpkg::NullValue()});
  }
  const Value surfaceKey[5] = {river, reach, station, riverStation, interpolated};
  AddWaterSurfaces(writer, section, surfaceKey);
}

void TakeEndPoint(LayerWriter& writer, const EndPointRecord& point) {
  if (!Writing(writer)) return;
  Declare(writer, writer.networkPoints, "network_points", kPoint, {Integer("id"), Real("z")});
  const double xy[2] = {point.x, point.y};
  Add(writer, writer.networkPoints, {false, xy, {}, {}},
      {OptionalInteger(point.id), OptionalReal(point.z)});
}

// Narrows a line layer to what the line's vertices have (`z`, `m`: every vertex has one) and
// gives the shape its geometry takes.
GeometryShape NarrowedFor(LayerWriter& writer, int layer, GeometryShape& shape, bool z, bool m) {
  GeometryShape narrower = shape;
  narrower.hasZ = shape.hasZ && z;
  narrower.hasM = shape.hasM && m && narrower.hasZ;
  if (narrower.hasZ != shape.hasZ || narrower.hasM != shape.hasM) {
    writer.status = gpkg::NarrowLineShape(*writer.geoPackage, layer, narrower);
    shape = narrower;
  }
  return shape;
}

void TakeReach(LayerWriter& writer, const ReachRecord& reach) {
  if (!Writing(writer)) return;
  // Ranked after every other layer, levees after centerlines. Its shape is the layer's: Z and
  // M, or what the lines of an export before this one narrowed it to (one GeoPackage of many).
  if (writer.centerlines < 0) {
    Declare(writer, writer.centerlines, "centerlines", kLineZm,
            {Text("river"), Text("reach"), Integer("from_point"), Integer("to_point")}, 1);
    writer.centerlineShape = gpkg::ShapeOf(*writer.geoPackage, writer.centerlines);
  }
  bool z = true, m = true;
  for (const CenterlineVertex& vertex : reach.centerline) {
    z = z && vertex.z.has_value();
    m = m && vertex.m.has_value();
  }
  NarrowedFor(writer, writer.centerlines, writer.centerlineShape, z, m);
  if (!Writing(writer)) return;
  // Written straight from the record's X, Y, Z, M, of which the shape takes the first.
  Add(writer, writer.centerlines,
      LineGeometry(writer.notes, ValuesOf(reach.centerline), 4, !reach.centerline.empty(),
                   reach.line,
                   [&] { return "the centerline of reach " + reach.river + " / " + reach.reach; }),
      {OptionalText(reach.river), gpkg::TextValue(reach.reach), OptionalInteger(reach.fromPoint),
       OptionalInteger(reach.toPoint)});
}

void TakeLevee(LayerWriter& writer, const LeveeRecord& levee) {
  if (!Writing(writer)) return;
  if (writer.levees < 0) {
    Declare(writer, writer.levees, "levees", kLineZ, {Text("id")}, 2);
    writer.leveeShape = gpkg::ShapeOf(*writer.geoPackage, writer.levees);
  }
  bool z = true;
  for (const LeveeVertex& vertex : levee.vertices) z = z && vertex.z.has_value();
  NarrowedFor(writer, writer.levees, writer.leveeShape, z, false);
  if (!Writing(writer)) return;
  // Written straight from the record's X, Y, Z, of which the shape takes the first.
  Add(writer, writer.levees,
      LineGeometry(writer.notes, ValuesOf(levee.vertices), 3, !levee.vertices.empty(), levee.line,
                   [&] { return "levee '" + levee.id + "'"; }),
      {gpkg::TextValue(levee.id)});
}

// For a polygon of more than kScratchKept values: the check's GivenBack, which gives back the
// writer's coordinates once the engine holds its own copy of them.
void GiveBackCoordinates(void* coordinates) {
  std::vector<double>().swap(*static_cast<std::vector<double>*>(coordinates));
}
gpkg::GivenBack CheckGivingBack(LayerWriter& writer) {
  if (writer.coordinates.size() <= kScratchKept) return {};
  return {GiveBackCoordinates, &writer.coordinates};
}

// A list of the record's that a large block made large, given back once its values are copied.
template <typename Vertex>
void GiveBackLarge(std::vector<Vertex>& vertices) {
  if (vertices.capacity() * (sizeof(Vertex) / sizeof(double)) > kScratchKept)
    std::vector<Vertex>().swap(vertices);
}

void TakeFloodExtent(LayerWriter& writer, FloodExtentRecord& flood) {
  if (!Writing(writer)) return;
  Declare(writer, writer.floodExtents, "flood_extents", kMultiPolygon, {Text("profile")});
  std::vector<double>& xy = writer.coordinates;
  xy.clear();
  xy.reserve(2 * (flood.vertices.size() + flood.polygonEnds.size()));
  writer.ringEnds.clear();
  writer.polygonEnds.clear();
  std::size_t start = 0;
  for (const std::size_t end : flood.polygonEnds) {
    if (end > start) {  // a polygon without a vertex is left out
      AppendRing(xy, flood.vertices.data() + start, end - start);
      writer.ringEnds.push_back(static_cast<std::uint32_t>(xy.size() / 2));
      writer.polygonEnds.push_back(static_cast<std::uint32_t>(writer.ringEnds.size()));
    }
    start = end;
  }
  GiveBackLarge(flood.vertices);  // the outline is in xy now
  // An outline the reader could not read has no geometry (the reader warned of it).
  AddScratch(writer, writer.floodExtents,
             flood.lost ? gpkg::kNullGeometry
                        : FloodGeometry(writer.geometry, writer.notes, xy, writer.ringEnds,
                                        writer.polygonEnds, flood.line,
                                        "the flood outline of profile '" + flood.profile + "'",
                                        CheckGivingBack(writer)),
             {gpkg::TextValue(flood.profile)});
}

void TakeArea(LayerWriter& writer, int& layer, const char* name, const char* what,
              std::uint64_t line, const std::string& id, std::vector<PlanPoint>& polygon,
              bool polygonLost,
              const StorageAreaRecord* storage) {
  if (!Writing(writer)) return;
  if (storage != nullptr) {
    Declare(writer, layer, name, kMultiPolygon, {Text("id"), Text("elevation_volume")});
  } else {
    Declare(writer, layer, name, kMultiPolygon, {Text("id")});
  }
  std::vector<double>& xy = writer.coordinates;
  xy.clear();
  xy.reserve(2 * (polygon.size() + 1));
  AppendRing(xy, polygon.data(), polygon.size());
  GiveBackLarge(polygon);  // the ring is in xy now
  const Geometry area =
      polygonLost ? gpkg::kNullGeometry
                  : AreaGeometry(writer.geometry, writer.notes, xy, line,
                                 std::string(what) + " '" + id + "'", CheckGivingBack(writer));
  if (storage == nullptr) {
    AddScratch(writer, layer, area, {gpkg::TextValue(id)});
    return;
  }
  std::string& pairs = writer.text;
  pairs.clear();
  for (const NumberPair& pair : storage->elevationVolume) {
    if (!pairs.empty()) pairs += "; ";
    pairs += pair.first + " " + pair.second;
  }
  AddScratch(writer, layer, area,
             {gpkg::TextValue(id),
              storage->elevationVolume.empty() ? gpkg::NullValue() : gpkg::TextValue(pairs)});
}

const char* KindText(StructureKind kind) {
  switch (kind) {
    case StructureKind::BridgeCulvert: return "bridge/culvert";
    case StructureKind::Inline: return "inline";
    case StructureKind::Lateral: return "lateral";
  }
  return "";
}

void TakeStructure(LayerWriter& writer, const StructureRecord& structure) {
  if (!Writing(writer)) return;
  Declare(writer, writer.structures, "structures", kLine,
          {Text("kind"), Text("river"), Text("reach"), Text("station"), Real("river_station"),
           Text("node_name"), Real("us_distance"), Real("top_width")});
  Declare(writer, writer.structureProfiles, "structure_profiles", kLineZ,
          {Text("kind"), Text("river"), Text("reach"), Text("station"), Real("river_station")});
  const Value kind = gpkg::TextValue(KindText(structure.kind));
  const Value riverStation = RiverStationValue(structure.station);
  std::vector<double>& xy = writer.coordinates;
  xy.clear();
  for (const PlanPoint& point : structure.cutLine) {
    xy.push_back(point.x);
    xy.push_back(point.y);
  }
  const auto name = [&structure] {
    const char* what = structure.kind == StructureKind::BridgeCulvert ? "the bridge/culvert"
                       : structure.kind == StructureKind::Inline      ? "the inline structure"
                                                                      : "the lateral structure";
    return std::string(what) + " at " + structure.river + " / " + structure.reach + " / " +
           structure.station;
  };
  Add(writer, writer.structures,
      LineGeometry(writer.notes, xy, 2, !structure.cutLine.empty(), structure.line,
                   [&] { return "the cut line of " + name(); }),
      {kind, OptionalText(structure.river), OptionalText(structure.reach),
       OptionalText(structure.station), riverStation, OptionalText(structure.nodeName),
       OptionalReal(structure.usDistance), OptionalReal(structure.topWidth)});
  if (structure.surfaceLine.size() >= 2) {  // written straight from the record's X, Y, Z
    const std::span<const double> profile = ValuesOf(structure.surfaceLine);
    if (LineKept(writer.notes, profile, 3, structure.line,
                 [&] { return "the surface line of " + name(); }))
      Add(writer, writer.structureProfiles, {false, profile, {}, {}},
          {kind, OptionalText(structure.river), OptionalText(structure.reach),
           OptionalText(structure.station), riverStation});
  }
}

// The reader's records, whose large lists the layers give back once written (RecordSink).
bool Take(void* context, RecordKind kind, ExportRecords& records) {
  LayerWriter& writer = *static_cast<LayerWriter*>(context);
  switch (kind) {
    case RecordKind::Header: TakeHeader(writer, records.header); break;
    case RecordKind::EndPoint: TakeEndPoint(writer, records.endPoint); break;
    case RecordKind::Reach: TakeReach(writer, records.reach); break;
    case RecordKind::CrossSection: TakeSection(writer, records.section); break;
    case RecordKind::FloodExtent: TakeFloodExtent(writer, records.floodExtent); break;
    case RecordKind::StorageArea:
      TakeArea(writer, writer.storageAreas, "storage_areas", "storage area",
               records.storageArea.line, records.storageArea.id, records.storageArea.polygon,
               records.storageArea.polygonLost, &records.storageArea);
      break;
    case RecordKind::IneffectiveArea:
      TakeArea(writer, writer.ineffectiveAreas, "ineffective_areas", "ineffective area",
               records.area.line, records.area.id, records.area.polygon, records.area.polygonLost,
               nullptr);
      break;
    case RecordKind::BlockedObstruction:
      TakeArea(writer, writer.blockedObstructions, "blocked_obstructions", "blocked obstruction",
               records.area.line, records.area.id, records.area.polygon, records.area.polygonLost,
               nullptr);
      break;
    case RecordKind::Levee: TakeLevee(writer, records.levee); break;
    case RecordKind::Structure: TakeStructure(writer, records.structure); break;
  }
  if (writer.coordinates.capacity() > kScratchKept) std::vector<double>().swap(writer.coordinates);
  if (writer.geometry.repair.coordinates.capacity() > kScratchKept)
    std::vector<double>().swap(writer.geometry.repair.coordinates);
  // The Stations belong to the section just taken; a large section's room goes back after it.
  writer.tableStations.clear();
  if (writer.tableStations.capacity() > kScratchKept)
    std::vector<double>().swap(writer.tableStations);
  // A failure of the GeoPackage or the workbook stops the reading: nothing after it could be
  // written.
  return (writer.geoPackage == nullptr || !gpkg::Failed(writer.status)) &&
         (writer.workbook == nullptr || !writer.workbook->status.failed);
}

// Every written layer's default style, its profiles' shades those of the header's profiles.
void WriteStyles(LayerWriter& writer) {
  if (!Writing(writer) || writer.stylesByOwner) return;
  const std::vector<gpkg::LayerStyle> styles = DefaultStyles(writer.profileNames);
  writer.status = gpkg::WriteLayerStyles(*writer.geoPackage, styles);
}

}  // namespace

RecordSink LayerSink(LayerWriter& writer) { return {Take, &writer}; }

void FinishLayers(LayerWriter& writer) {
  WriteStyles(writer);
  std::vector<double>().swap(writer.coordinates);
  std::vector<double>().swap(writer.surface);
  std::string().swap(writer.text);
  std::string().swap(writer.line);
}

namespace export_layers_detail {

std::vector<std::string> WseColumnNames(const std::vector<std::string>& profileNames) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const std::string& profile : profileNames) {
    std::string name = "wse_";
    bool inRun = false;
    for (const char c : profile) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (plain) {
        name += c;
        inRun = false;
      } else if (!inRun) {
        name += '_';
        inRun = true;
      }
    }
    // SQLite takes two column names that differ only in the letter case of ASCII letters for
    // one: a name is taken when its folded form is.
    std::string unique = name;
    for (int n = 2; taken.contains(gpkg::FoldedName(unique)); ++n)
      unique = name + "_" + std::to_string(n);
    taken.insert(gpkg::FoldedName(unique));
    names.push_back(std::move(unique));
  }
  return names;
}

PlanPoint PointAlong(const std::vector<PlanPoint>& line, double fraction) {
  if (line.empty()) return {};
  fraction = std::clamp(fraction, 0.0, 1.0);
  double length = 0;
  for (std::size_t i = 1; i < line.size(); ++i)
    length += std::sqrt((line[i].x - line[i - 1].x) * (line[i].x - line[i - 1].x) +
                        (line[i].y - line[i - 1].y) * (line[i].y - line[i - 1].y));
  double remaining = fraction * length;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const double dx = line[i].x - line[i - 1].x, dy = line[i].y - line[i - 1].y;
    const double segment = std::sqrt(dx * dx + dy * dy);
    if (remaining <= segment && segment > 0) {
      const double t = remaining / segment;
      return {line[i - 1].x + t * dx, line[i - 1].y + t * dy};
    }
    remaining -= segment;
  }
  return line.back();
}

}  // namespace export_layers_detail

}  // namespace veltra
