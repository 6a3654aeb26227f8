// The GeoPackage writer (src/gpkg/) on random layers: up to three layers of random shapes (every
// geometry type the writer has, with and without Z and M, and attributes tables) and columns,
// given their features in random turns (more than a batch of rows each at times), written into a
// temporary file and read back with SQLite alone (gpkg_readback.h, none of the writer's code).
// The features' geometries are NULL, empty, degenerate (a line of one vertex, a ring of one or
// two, an area of two vertices closed), self-intersecting (bow-ties) or random, with extreme,
// subnormal and signed-zero coordinates; their texts hold quotes, NUL bytes, line ends and
// multi-byte UTF-8. Checked:
// - every call succeeds, and the file is a sound SQLite database of the GeoPackage's
//   application id and version;
// - exactly the layers given a feature are in gpkg_contents (in their order, with their type,
//   system, the exact extent of their vertices and the given last_change), in
//   gpkg_geometry_columns and gpkg_extensions, each with its columns and seven triggers;
// - every row in feature id order 1, 2, 3 ..., every value as given: integers, every real the same
//   double (but -0, which SQLite stores as 0 in a REAL column), every text the same bytes;
// - every geometry decodes to the vertices given, every coordinate the same double, with its
//   rings and polygons, the layer's system, the empty flag, and the envelope of the writer's
//   form (none for a point or an empty geometry, X and Y, or X, Y and Z where the vertices have
//   a Z) equal to the vertices' bounds;
// - each R-tree holds exactly the envelope of every feature with a geometry that is not empty,
//   as SQLite's R-tree module stores it (an R-tree of the module's own, filled with the same
//   envelopes, holds the same rows), and the module finds it sound;
// - one input in eight adds, at one random point, a feature the writer must refuse (a value
//   count or a value type or a geometry that does not fit the layer, a layer that does not
//   exist, a text that is not UTF-8): that call and every call after it return the writer's
//   misuse failure, the same one.
//
// Input: the bytes are read in turn, from the start again when they run out, as the choices of
// the layers and features (Plan below).
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "gpkg/geopackage.h"
#include "gpkg_readback.h"

namespace veltra::fuzz {
namespace {

using gpkg::ColumnType;
using gpkg::GeometryShape;
using gpkg::GeometryType;
using gpkg::Value;

constexpr const char* kLastChange = "2027-01-02T03:04:05.000Z";
constexpr std::int32_t kEpsg = 32633;

// The input's bytes, read in turn and from the start again once they run out.
struct Choices {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;

  std::uint8_t Next() { return data.empty() ? 0 : data[at++ % data.size()]; }
  std::uint64_t Word() {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = word << 8 | Next();
    return word;
  }
};

// A coordinate: the values at the edges of the doubles and of the R-tree's floats, ordinary
// ones, and any finite double.
double Coordinate(Choices& in) {
  const std::uint8_t choice = in.Next();
  switch (choice % 24) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return DBL_MAX;
    case 3: return -DBL_MAX;
    case 4: return std::numeric_limits<double>::denorm_min();
    case 5: return -std::numeric_limits<double>::denorm_min();
    case 6: return DBL_MIN;
    case 7: return std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF});  // largest subnormal
    case 8: return FLT_MAX;
    case 9: return std::nextafter(static_cast<double>(FLT_MAX), DBL_MAX);
    case 10: return -static_cast<double>(FLT_MAX);
    case 11: return 16777217.0;  // the first integer a float cannot hold
    case 12: return -1e300;
    case 13: return 1e-310;
    case 14:
    case 15:
    case 16:
    case 17: return 500000.0 + 0.125 * (choice / 24) - 3 * in.Next();
    case 18:
    case 19: return -(5200000.0 + 0.3 * in.Next());
    default: {
      // Any double but the infinities and NaNs: an exponent of all ones loses its top bit.
      std::uint64_t bits = in.Word();
      if ((bits >> 52 & 0x7FF) == 0x7FF) bits &= ~(std::uint64_t{1} << 62);
      return std::bit_cast<double>(bits);
    }
  }
}

// Bytes that are not UTF-8, which the writer refuses: a lone continuation byte, an overlong NUL,
// a surrogate, a code above U+10FFFF, a cut sequence, a byte UTF-8 never has.
constexpr std::string_view kNotUtf8[] = {"\x80", "\xC0\x80", "\xED\xA0\x80",
                                         "\xF5\x80\x80\x80", "\xE2\x82", "\xFF"};

std::string Text(Choices& in) {
  // Quotes, a NUL byte, line ends, UTF-8 of two, three and four bytes.
  // clang-format off
  static constexpr std::string_view kPieces[] = {
      "\"", "'", "a'b\"c", std::string_view("\0", 1), "\r\n", "\t",
      "é", "€", "𝄞", "Rhône", "Weir, \"old\""};
  // clang-format on
  std::string text;
  for (int pieces = in.Next() % 10; pieces > 0; --pieces) {
    const std::uint8_t choice = in.Next();
    if (choice % 3 == 0) {
      text += kPieces[in.Next() % std::size(kPieces)];
    } else if (choice % 3 == 1) {
      text += static_cast<char>(0x20 + in.Next() % 0x5F);  // printable ASCII
    } else {
      text += static_cast<char>(in.Next() % 0x80);  // any ASCII byte, controls too
    }
  }
  return text;
}

// A value as planned, its text kept here for the Value that points into it.
struct PlannedValue {
  Value::Kind kind = Value::Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
};

PlannedValue ValueFor(Choices& in, ColumnType type) {
  PlannedValue value;
  const std::uint8_t choice = in.Next();
  if (choice % 6 == 0) return value;  // NULL
  switch (type) {
    case ColumnType::Integer: {
      static constexpr std::int64_t kEdges[] = {0, -1, std::numeric_limits<std::int64_t>::min(),
                                                std::numeric_limits<std::int64_t>::max()};
      value.kind = Value::Kind::Integer;
      value.integer =
          choice % 6 == 1 ? kEdges[in.Next() % 4] : static_cast<std::int64_t>(in.Word());
      break;
    }
    case ColumnType::Real:
      // An integer fits a REAL column too.
      if (choice % 6 == 1) {
        value.kind = Value::Kind::Integer;
        value.integer = static_cast<std::int64_t>(in.Word());
      } else {
        value.kind = Value::Kind::Real;
        value.real = Coordinate(in);
      }
      break;
    case ColumnType::Text:
      value.kind = Value::Kind::Text;
      value.text = Text(in);
      break;
  }
  return value;
}

// A geometry as planned: its vertices and the ends of its rings and polygons as given to the
// writer, which leaves them out for a single ring or polygon at times.
struct PlannedGeometry {
  bool isNull = false;
  std::vector<double> coordinates;
  std::vector<std::uint32_t> ringEnds;
  std::vector<std::uint32_t> polygonEnds;
};

void Vertex(Choices& in, GeometryShape shape, double x, double y, PlannedGeometry& out) {
  out.coordinates.push_back(x);
  out.coordinates.push_back(y);
  if (shape.hasZ) out.coordinates.push_back(Coordinate(in));
  if (shape.hasM) out.coordinates.push_back(Coordinate(in));
}

std::uint32_t VertexCount(const PlannedGeometry& g, GeometryShape shape) {
  return static_cast<std::uint32_t>(g.coordinates.size() /
                                    static_cast<std::size_t>(VertexSize(shape)));
}

// The rings of one polygon: random vertices (a ring of one or two among them, closed or not),
// a closed random ring, a bow-tie, an area of two vertices closed.
void Rings(Choices& in, GeometryShape shape, PlannedGeometry& out) {
  for (int rings = 1 + in.Next() % 3; rings > 0; --rings) {
    const std::uint8_t pattern = in.Next() % 4;
    const double a = Coordinate(in), b = Coordinate(in);
    if (pattern == 0) {
      Vertex(in, shape, a, b, out);
      for (int n = in.Next() % 6; n > 0; --n)
        Vertex(in, shape, Coordinate(in), Coordinate(in), out);
    } else if (pattern == 1) {
      Vertex(in, shape, a, b, out);
      for (int n = 1 + in.Next() % 5; n > 0; --n)
        Vertex(in, shape, Coordinate(in), Coordinate(in), out);
      Vertex(in, shape, a, b, out);
    } else if (pattern == 2) {
      const double c = Coordinate(in), d = Coordinate(in);
      Vertex(in, shape, a, b, out);
      Vertex(in, shape, c, d, out);
      Vertex(in, shape, c, b, out);
      Vertex(in, shape, a, d, out);
      Vertex(in, shape, a, b, out);
    } else {
      Vertex(in, shape, a, b, out);
      Vertex(in, shape, Coordinate(in), Coordinate(in), out);
      Vertex(in, shape, a, b, out);
    }
    out.ringEnds.push_back(VertexCount(out, shape));
  }
}

PlannedGeometry GeometryFor(Choices& in, GeometryShape shape) {
  PlannedGeometry g;
  const std::uint8_t choice = in.Next();
  if (choice % 8 == 0) {
    g.isNull = true;
    return g;
  }
  if (choice % 8 == 1) return g;  // empty
  switch (shape.type) {
    case GeometryType::Point: Vertex(in, shape, Coordinate(in), Coordinate(in), g); break;
    case GeometryType::LineString:
      for (int n = 1 + in.Next() % 8; n > 0; --n)
        Vertex(in, shape, Coordinate(in), Coordinate(in), g);
      break;
    case GeometryType::Polygon:
      Rings(in, shape, g);
      if (g.ringEnds.size() == 1 && choice & 0x80) g.ringEnds.clear();  // one ring: all vertices
      break;
    case GeometryType::MultiPolygon:
      for (int polygons = 1 + in.Next() % 3; polygons > 0; --polygons) {
        Rings(in, shape, g);
        g.polygonEnds.push_back(static_cast<std::uint32_t>(g.ringEnds.size()));
      }
      if (g.polygonEnds.size() == 1 && choice & 0x80) g.polygonEnds.clear();  // one polygon
      break;
    case GeometryType::None: break;
  }
  return g;
}

struct PlannedLayer {
  gpkg::LayerDefinition definition;
  int number = -1;
  std::vector<std::size_t> features;  // indexes into Plan::features, in fid order
};

struct PlannedFeature {
  int layer = 0;  // the layer's index in Plan::layers
  PlannedGeometry geometry;
  std::vector<PlannedValue> values;
};

// A feature the writer must refuse, and how it does not fit.
enum class Misfit : std::uint8_t { None, ValueCount, ValueType, Geometry, NoLayer, NotUtf8 };

struct Plan {
  bool epsg = false;
  std::vector<PlannedLayer> layers;
  std::vector<PlannedFeature> features;  // in the order given to the writer
  std::size_t misfitAt = 0;              // the feature refused, in misuse inputs
  Misfit misfit = Misfit::None;
};

Plan MakePlan(Choices& in) {
  Plan plan;
  const std::uint8_t first = in.Next();
  plan.epsg = (first & 0x08) != 0;
  static constexpr const char* kLayerNames[] = {"points", "layer \"2\"", "Überflutung 3"};
  static constexpr const char* kColumnNames[] = {"name", "z", "a \"b\"", "ç 4"};
  const int layerCount = 1 + in.Next() % 3;
  for (int l = 0; l < layerCount; ++l) {
    const std::uint8_t kind = in.Next();
    PlannedLayer layer;
    layer.definition.name = kLayerNames[l];
    static constexpr GeometryType kTypes[] = {GeometryType::Point, GeometryType::LineString,
                                              GeometryType::Polygon, GeometryType::MultiPolygon,
                                              GeometryType::None};
    layer.definition.shape = {kTypes[kind % 5], (kind & 0x10) != 0, (kind & 0x20) != 0};
    for (int c = in.Next() % 5; c > 0; --c) {
      static constexpr ColumnType kColumnTypes[] = {ColumnType::Text, ColumnType::Integer,
                                                    ColumnType::Real};
      layer.definition.columns.push_back(
          {kColumnNames[layer.definition.columns.size()], kColumnTypes[in.Next() % 3]});
    }
    plan.layers.push_back(std::move(layer));
  }
  const std::size_t featureCount = in.Next() % 200;
  for (std::size_t f = 0; f < featureCount; ++f) {
    PlannedFeature feature;
    feature.layer = in.Next() % layerCount;
    PlannedLayer& layer = plan.layers[static_cast<std::size_t>(feature.layer)];
    if (layer.definition.shape.type != GeometryType::None)
      feature.geometry = GeometryFor(in, layer.definition.shape);
    for (const gpkg::Column& column : layer.definition.columns)
      feature.values.push_back(ValueFor(in, column.type));
    layer.features.push_back(plan.features.size());
    plan.features.push_back(std::move(feature));
  }
  if (first % 8 == 7 && !plan.features.empty()) {
    plan.misfitAt = in.Word() % plan.features.size();
    plan.misfit = static_cast<Misfit>(1 + in.Next() % 5);
  }
  return plan;
}

// Makes feature `f` one its layer does not take, by the plan's misfit (a value count that is
// wrong where the chosen misfit cannot be made for its layer). Returns the layer number to give.
int MakeMisfit(Plan& plan, PlannedFeature& feature, int number) {
  const PlannedLayer& layer = plan.layers[static_cast<std::size_t>(feature.layer)];
  const GeometryShape shape = layer.definition.shape;
  switch (plan.misfit) {
    case Misfit::NoLayer: return plan.misfitAt % 2 == 0 ? -1 : static_cast<int>(plan.layers.size());
    case Misfit::ValueType:
      for (std::size_t i = 0; i < feature.values.size(); ++i) {
        PlannedValue& value = feature.values[i];
        switch (layer.definition.columns[i].type) {
          case ColumnType::Integer:
          case ColumnType::Real: value = {Value::Kind::Text, 0, 0, "text"}; return number;
          case ColumnType::Text: value = {Value::Kind::Real, 0, 0.5, {}}; return number;
        }
      }
      break;
    case Misfit::Geometry:
      if (shape.type == GeometryType::None) break;
      feature.geometry.isNull = false;
      if (shape.type == GeometryType::Point && feature.geometry.coordinates.size() > 0) {
        feature.geometry.coordinates.insert(feature.geometry.coordinates.end(),
                                            feature.geometry.coordinates.begin(),
                                            feature.geometry.coordinates.end());  // two vertices
      } else if (shape.type == GeometryType::Polygon && !feature.geometry.ringEnds.empty()) {
        ++feature.geometry.ringEnds.back();  // past the last vertex
      } else {
        feature.geometry.coordinates.push_back(1.0);  // not a whole vertex
      }
      return number;
    case Misfit::NotUtf8:
      for (std::size_t i = 0; i < feature.values.size(); ++i) {
        if (layer.definition.columns[i].type != ColumnType::Text) continue;
        PlannedValue& value = feature.values[i];
        value.kind = Value::Kind::Text;
        value.text += kNotUtf8[plan.misfitAt % std::size(kNotUtf8)];
        return number;
      }
      break;
    case Misfit::ValueCount:
    case Misfit::None: break;
  }
  feature.values.push_back({});
  return number;
}

gpkg::Geometry AsGeometry(const PlannedGeometry& g) {
  return {g.isNull, g.coordinates, g.ringEnds, g.polygonEnds};
}

std::vector<Value> AsValues(const std::vector<PlannedValue>& planned) {
  std::vector<Value> values;
  for (const PlannedValue& v : planned) values.push_back({v.kind, v.integer, v.real, v.text});
  return values;
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Writes the plan; returns whether the file is finished (false for a misuse input, after
// checking the failure).
bool Write(Plan& plan, const std::string& path) {
  gpkg::GeoPackage geoPackage;
  gpkg::CreateOptions options;
  // The row as PROJ gives it (gpkg/coordinate_system.h), written as it stands.
  if (plan.epsg)
    options.system = {"EPSG", kEpsg, kEpsg, "WGS 84 / UTM zone 33N",
                      "PROJCS[\"WGS 84 / UTM zone 33N\",AUTHORITY[\"EPSG\",\"32633\"]]"};
  options.lastChange = kLastChange;
  gpkg::Status status = gpkg::Create(geoPackage, path, options);
  FUZZ_CHECK(!Failed(status), "Create: %s", status.message.c_str());
  for (PlannedLayer& layer : plan.layers) {
    layer.number = gpkg::DeclareLayer(geoPackage, layer.definition);
    FUZZ_CHECK(layer.number >= 0, "DeclareLayer %s", layer.definition.name.c_str());
  }
  gpkg::Status refused;
  for (std::size_t f = 0; f < plan.features.size(); ++f) {
    PlannedFeature& feature = plan.features[f];
    int number = plan.layers[static_cast<std::size_t>(feature.layer)].number;
    const bool misfit = plan.misfit != Misfit::None && f == plan.misfitAt;
    if (misfit) number = MakeMisfit(plan, feature, number);
    const std::vector<Value> values = AsValues(feature.values);
    status = gpkg::AddFeature(geoPackage, number, AsGeometry(feature.geometry), values);
    if (plan.misfit != Misfit::None && f >= plan.misfitAt) {
      if (misfit) refused = status;
      FUZZ_CHECK(status.sqliteCode == gpkg::kMisuse && status.message == refused.message,
                 "feature %zu of misfit %d at %zu: code %d, %s", f, static_cast<int>(plan.misfit),
                 plan.misfitAt, status.sqliteCode, status.message.c_str());
    } else {
      FUZZ_CHECK(!Failed(status), "feature %zu: code %d, %s", f, status.sqliteCode,
                 status.message.c_str());
    }
  }
  status = gpkg::Finish(geoPackage);
  if (plan.misfit != Misfit::None) {
    FUZZ_CHECK(status.sqliteCode == gpkg::kMisuse && status.message == refused.message,
               "Finish after a misfit: code %d, %s", status.sqliteCode, status.message.c_str());
    return false;
  }
  FUZZ_CHECK(!Failed(status), "Finish: code %d, %s", status.sqliteCode, status.message.c_str());
  return true;
}

// What the file must hold of a planned geometry, in the form DecodeGeometry reads: one ring of
// every vertex and one polygon of every ring where the ends were left out; no ring of an empty
// geometry.
PlannedGeometry Stored(const PlannedGeometry& given, GeometryShape shape) {
  PlannedGeometry g = given;
  const std::uint32_t vertices = VertexCount(g, shape);
  if (vertices == 0) {
    g.ringEnds.clear();
    g.polygonEnds.clear();
    return g;
  }
  if (shape.type == GeometryType::Polygon || shape.type == GeometryType::MultiPolygon) {
    if (g.ringEnds.empty()) g.ringEnds.push_back(vertices);
    if (shape.type == GeometryType::MultiPolygon && g.polygonEnds.empty())
      g.polygonEnds.push_back(static_cast<std::uint32_t>(g.ringEnds.size()));
  }
  return g;
}

// The bounds of the vertices' values at `axis` (0 X, 1 Y, 2 Z), as min and max.
void Bounds(const PlannedGeometry& g, GeometryShape shape, int axis, double& low, double& high) {
  const std::size_t size = static_cast<std::size_t>(VertexSize(shape));
  for (std::size_t at = static_cast<std::size_t>(axis); at < g.coordinates.size(); at += size) {
    low = std::min(low, g.coordinates[at]);
    high = std::max(high, g.coordinates[at]);
  }
}

void CheckGeometry(const PlannedGeometry& given, GeometryShape shape, std::int32_t srsId,
                   const ReadValue& read, const char* where) {
  if (given.isNull) {
    FUZZ_CHECK(read.type == SQLITE_NULL, "%s: a NULL geometry read back as type %d", where,
               read.type);
    return;
  }
  FUZZ_CHECK(read.type == SQLITE_BLOB, "%s: a geometry read back as type %d", where, read.type);
  const DecodedGeometry got = DecodeGeometry(read.bytes);
  FUZZ_CHECK(got.fault.empty(), "%s: %s: %s", where, got.fault.c_str(),
             Printable(read.bytes).c_str());
  const PlannedGeometry want = Stored(given, shape);
  const bool empty = want.coordinates.empty();
  static constexpr std::uint32_t kCodes[] = {0, 1, 2, 3, 6};
  const std::uint32_t code =
      kCodes[static_cast<int>(shape.type)] + (shape.hasZ ? 1000 : 0) + (shape.hasM ? 2000 : 0);
  FUZZ_CHECK(got.wkbType == code && got.srsId == srsId && got.empty == empty,
             "%s: type %u srs %d empty %d, expected %u %d %d", where, got.wkbType, got.srsId,
             got.empty, code, srsId, empty);
  if (empty && shape.type == GeometryType::Point) {
    // An empty point's WKB holds NaN for each of its values.
    FUZZ_CHECK(got.coordinates.size() == static_cast<std::size_t>(VertexSize(shape)) &&
                   std::all_of(got.coordinates.begin(), got.coordinates.end(),
                               [](double v) { return std::isnan(v); }),
               "%s: an empty point not of NaNs", where);
  } else {
    bool same = got.coordinates.size() == want.coordinates.size();
    for (std::size_t i = 0; same && i < want.coordinates.size(); ++i)
      same = SameBits(got.coordinates[i], want.coordinates[i]);
    FUZZ_CHECK(same, "%s: %zu values read back, %zu given, or a value not the same double", where,
               got.coordinates.size(), want.coordinates.size());
    FUZZ_CHECK(got.ringEnds == want.ringEnds && got.polygonEnds == want.polygonEnds,
               "%s: rings or polygons not as given", where);
  }
  // The envelope of the writer's form: none for a point or an empty geometry, else the bounds of
  // X and Y, and of Z where the vertices have one.
  std::vector<double> envelope;
  if (!empty && shape.type != GeometryType::Point) {
    for (int axis = 0; axis < (shape.hasZ ? 3 : 2); ++axis) {
      double low = std::numeric_limits<double>::infinity(), high = -low;
      Bounds(want, shape, axis, low, high);
      envelope.push_back(low);
      envelope.push_back(high);
    }
  }
  FUZZ_CHECK(got.envelope == envelope, "%s: an envelope of %zu values, not the %zu of the bounds",
             where, got.envelope.size(), envelope.size());
  // The writer stores a geometry exactly as given, valid or not: making polygons valid is the
  // layers' work before they hand them over (gpkg/valid_geometry.h), which fuzz_valid_geometry
  // judges by GEOS's IsValid.
}

void CheckValue(const PlannedValue& given, ColumnType type, const ReadValue& read,
                const char* where) {
  switch (given.kind) {
    case Value::Kind::Null:
      FUZZ_CHECK(read.type == SQLITE_NULL, "%s: NULL read back as type %d", where, read.type);
      break;
    case Value::Kind::Integer:
      if (type == ColumnType::Real) {
        // A REAL column holds an integer as the nearest double.
        FUZZ_CHECK(read.type == SQLITE_FLOAT && read.real == static_cast<double>(given.integer),
                   "%s: integer %lld in a REAL column read back as type %d, %a", where,
                   static_cast<long long>(given.integer), read.type, read.real);
      } else {
        FUZZ_CHECK(read.type == SQLITE_INTEGER && read.integer == given.integer,
                   "%s: integer %lld read back as type %d, %lld", where,
                   static_cast<long long>(given.integer), read.type,
                   static_cast<long long>(read.integer));
      }
      break;
    case Value::Kind::Real:
      // SQLite keeps a REAL column's whole numbers as integers in the file, so -0 reads back
      // as 0; every other double reads back as itself.
      FUZZ_CHECK(read.type == SQLITE_FLOAT &&
                     (SameBits(read.real, given.real) || (given.real == 0 && read.real == 0)),
                 "%s: real %a read back as type %d, %a", where, given.real, read.type, read.real);
      break;
    case Value::Kind::Text:
      // The text as given, to the byte (valid UTF-8: the writer refuses any other, a misfit).
      FUZZ_CHECK(read.type == SQLITE_TEXT && read.bytes == given.text,
                 "%s: text %s read back as type %d, %s", where, Printable(given.text).c_str(),
                 read.type, Printable(read.bytes).c_str());
      break;
  }
}

const char* TypeName(ColumnType type) {
  switch (type) {
    case ColumnType::Text: return "TEXT";
    case ColumnType::Integer: return "INTEGER";
    case ColumnType::Real: return "REAL";
  }
  return "";
}

const char* GeometryName(GeometryType type) {
  static constexpr const char* kNames[] = {"", "POINT", "LINESTRING", "POLYGON", "MULTIPOLYGON"};
  return kNames[static_cast<int>(type)];
}

// The text as an SQL string literal.
std::string Literal(std::string_view text) {
  std::string literal = "'";
  for (char c : text) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return literal + "'";
}

std::string Text(const ReadValue& value) {
  return value.type == SQLITE_TEXT ? value.bytes : "(not a text)";
}

// The R-tree's rows against the same envelopes put into an R-tree of the module's own.
void CheckRtree(sqlite3* db, const Plan& plan, const PlannedLayer& layer) {
  const GeometryShape shape = layer.definition.shape;
  sqlite3* model = nullptr;
  FUZZ_CHECK(sqlite3_open(":memory:", &model) == SQLITE_OK, "no database in memory");
  QueryRows(model, "CREATE VIRTUAL TABLE envelopes USING rtree(id, minx, maxx, miny, maxy)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(model, "INSERT INTO envelopes VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
  std::int64_t fid = 0;
  for (std::size_t f : layer.features) {
    ++fid;
    const PlannedGeometry& g = plan.features[f].geometry;
    if (g.isNull || g.coordinates.empty()) continue;
    double bounds[4] = {
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    Bounds(g, shape, 0, bounds[0], bounds[1]);
    Bounds(g, shape, 1, bounds[2], bounds[3]);
    sqlite3_bind_int64(insert, 1, fid);
    for (int i = 0; i < 4; ++i) sqlite3_bind_double(insert, i + 2, bounds[i]);
    FUZZ_CHECK(sqlite3_step(insert) == SQLITE_DONE, "the model's R-tree: %s",
               sqlite3_errmsg(model));
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const std::vector<ReadRow> want = QueryRows(model, "SELECT * FROM envelopes ORDER BY id");
  sqlite3_close(model);
  const std::string rtree = "rtree_" + layer.definition.name + "_geom";
  const std::vector<ReadRow> got =
      QueryRows(db, "SELECT * FROM " + QuotedName(rtree) + " ORDER BY id");
  FUZZ_CHECK(got.size() == want.size(), "%s: %zu rows, %zu envelopes", rtree.c_str(), got.size(),
             want.size());
  for (std::size_t r = 0; r < want.size(); ++r) {
    FUZZ_CHECK(got[r][0].integer == want[r][0].integer, "%s: id %lld, expected %lld", rtree.c_str(),
               static_cast<long long>(got[r][0].integer),
               static_cast<long long>(want[r][0].integer));
    for (std::size_t i = 1; i < 5; ++i)
      FUZZ_CHECK(got[r][i].real == want[r][i].real, "%s: id %lld bound %zu %a, expected %a",
                 rtree.c_str(), static_cast<long long>(want[r][0].integer), i, got[r][i].real,
                 want[r][i].real);
  }
  const std::vector<ReadRow> sound = QueryRows(db, "SELECT rtreecheck(" + Literal(rtree) + ")");
  FUZZ_CHECK(Text(sound[0][0]) == "ok", "%s: %s", rtree.c_str(), Text(sound[0][0]).c_str());
}

void CheckFile(const Plan& plan, const std::string& path) {
  sqlite3* db = nullptr;
  FUZZ_CHECK(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
             "the GeoPackage does not open");
  FUZZ_CHECK(QueryRows(db, "PRAGMA application_id")[0][0].integer == 0x47504B47 &&
                 QueryRows(db, "PRAGMA user_version")[0][0].integer == 10200,
             "not a GeoPackage's application id and version");
  FUZZ_CHECK(Text(QueryRows(db, "PRAGMA integrity_check")[0][0]) == "ok", "integrity_check");
  const std::int32_t srsId = plan.epsg ? kEpsg : -1;

  const std::vector<ReadRow> contents =
      QueryRows(db,
                "SELECT table_name, data_type, identifier, min_x, max_x, min_y, max_y, srs_id, "
                "last_change FROM gpkg_contents ORDER BY rowid");
  std::size_t row = 0, featureLayers = 0;
  for (const PlannedLayer& layer : plan.layers) {
    const std::string& name = layer.definition.name;
    const GeometryShape shape = layer.definition.shape;
    const bool features = shape.type != GeometryType::None;
    if (layer.features.empty()) {
      FUZZ_CHECK(
          QueryRows(db, "SELECT 1 FROM sqlite_master WHERE tbl_name = " + Literal(name)).empty(),
          "%s: a layer without features in the file", name.c_str());
      continue;
    }
    FUZZ_CHECK(row < contents.size(), "%s: not in gpkg_contents", name.c_str());
    const ReadRow& content = contents[row++];
    FUZZ_CHECK(Text(content[0]) == name && Text(content[2]) == name &&
                   Text(content[1]) == (features ? "features" : "attributes") &&
                   Text(content[8]) == kLastChange,
               "%s: gpkg_contents row of %s", name.c_str(), Text(content[0]).c_str());
    FUZZ_CHECK(features ? content[7].type == SQLITE_INTEGER && content[7].integer == srsId
                        : content[7].type == SQLITE_NULL,
               "%s: srs_id in gpkg_contents", name.c_str());
    // The extent of every vertex of the layer; none (NULL) where no geometry has a vertex.
    double extent[4] = {
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::size_t f : layer.features) {
      if (!features) break;
      Bounds(plan.features[f].geometry, shape, 0, extent[0], extent[1]);
      Bounds(plan.features[f].geometry, shape, 1, extent[2], extent[3]);
    }
    const bool hasExtent = extent[0] <= extent[1];
    for (int i = 0; i < 4; ++i) {
      const ReadValue& bound = content[static_cast<std::size_t>(3 + i)];
      FUZZ_CHECK(hasExtent ? bound.type == SQLITE_FLOAT && bound.real == extent[i]
                           : bound.type == SQLITE_NULL,
                 "%s: extent bound %d %a, expected %a", name.c_str(), i, bound.real, extent[i]);
    }
    const std::string quoted = QuotedName(name);
    // The columns, in order, with their types.
    const std::vector<ReadRow> columns =
        QueryRows(db, "SELECT name, type FROM pragma_table_info(" + Literal(name) + ")");
    // The geometry column is the table's last (a large geometry goes in as a zeroblob).
    std::vector<std::pair<std::string, std::string>> wantColumns = {{"fid", "INTEGER"}};
    for (const gpkg::Column& column : layer.definition.columns)
      wantColumns.push_back({column.name, TypeName(column.type)});
    if (features) wantColumns.push_back({"geom", GeometryName(shape.type)});
    FUZZ_CHECK(columns.size() == wantColumns.size(), "%s: %zu columns, %zu declared", name.c_str(),
               columns.size(), wantColumns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
      FUZZ_CHECK(Text(columns[c][0]) == wantColumns[c].first &&
                     Text(columns[c][1]) == wantColumns[c].second,
                 "%s: column %zu %s %s", name.c_str(), c, Text(columns[c][0]).c_str(),
                 Text(columns[c][1]).c_str());

    // The rows: fids 1, 2, 3 ..., every value as given.
    const std::vector<ReadRow> rows = QueryRows(db, "SELECT * FROM " + quoted + " ORDER BY fid");
    FUZZ_CHECK(rows.size() == layer.features.size(), "%s: %zu rows, %zu features", name.c_str(),
               rows.size(), layer.features.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const PlannedFeature& feature = plan.features[layer.features[r]];
      const std::string where = name + " fid " + std::to_string(r + 1);
      FUZZ_CHECK(rows[r][0].type == SQLITE_INTEGER &&
                     rows[r][0].integer == static_cast<std::int64_t>(r + 1),
                 "%s: fid %lld", where.c_str(), static_cast<long long>(rows[r][0].integer));
      std::size_t at = 1;
      for (std::size_t v = 0; v < feature.values.size(); ++v)
        CheckValue(feature.values[v], layer.definition.columns[v].type, rows[r][at++],
                   where.c_str());
      if (features) CheckGeometry(feature.geometry, shape, srsId, rows[r][at++], where.c_str());
    }
    if (!features) continue;
    ++featureLayers;

    const std::vector<ReadRow> geometryColumn =
        QueryRows(db,
                  "SELECT column_name, geometry_type_name, srs_id, z, m FROM gpkg_geometry_columns "
                  "WHERE table_name = " +
                      Literal(name));
    FUZZ_CHECK(geometryColumn.size() == 1 && Text(geometryColumn[0][0]) == "geom" &&
                   Text(geometryColumn[0][1]) == GeometryName(shape.type) &&
                   geometryColumn[0][2].integer == srsId &&
                   geometryColumn[0][3].integer == (shape.hasZ ? 1 : 0) &&
                   geometryColumn[0][4].integer == (shape.hasM ? 1 : 0),
               "%s: gpkg_geometry_columns", name.c_str());
    const std::vector<ReadRow> extension = QueryRows(
        db, "SELECT column_name, extension_name, scope FROM gpkg_extensions WHERE table_name = " +
                Literal(name));
    FUZZ_CHECK(extension.size() == 1 && Text(extension[0][0]) == "geom" &&
                   Text(extension[0][1]) == "gpkg_rtree_index" &&
                   Text(extension[0][2]) == "write-only",
               "%s: gpkg_extensions", name.c_str());
    FUZZ_CHECK(QueryRows(db, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND tbl_name = " +
                                 Literal(name))
                       .size() == 7,
               "%s: not seven triggers", name.c_str());
    CheckRtree(db, plan, layer);
  }
  FUZZ_CHECK(row == contents.size(), "%zu rows in gpkg_contents, %zu layers with features",
             contents.size(), row);
  FUZZ_CHECK(QueryRows(db, "SELECT 1 FROM gpkg_geometry_columns").size() == featureLayers &&
                 QueryRows(db, "SELECT 1 FROM gpkg_extensions").size() == featureLayers,
             "rows of gpkg_geometry_columns or gpkg_extensions of no layer");
  sqlite3_close(db);
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veltra::fuzz::Choices choices{std::span<const std::uint8_t>(data, size), 0};
  veltra::fuzz::Plan plan = veltra::fuzz::MakePlan(choices);
  static const std::string path = veltra::fuzz::ScratchFile("layers.gpkg");
  if (veltra::fuzz::Write(plan, path)) veltra::fuzz::CheckFile(plan, path);
  return 0;
}
