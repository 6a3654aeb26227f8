// The records the whole-export reader (export_blocks.h) hands to its caller, one per block of the
// export: plain values, the numbers read as the doubles nearest to their text (read_double.h),
// the texts without the blanks at either end and in UTF-8 (textio/utf8_text.h). An optional
// value is absent where the export gives none: the keyword is missing or empty, or the value is
// written as "no value" (an empty piece between commas, None or NULL).
//
// Every list keeps its storage from one block to the next of the same kind, so the reader needs
// the room of the largest block, not of the export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace veltra {

struct PlanPoint {
  double x = 0;
  double y = 0;
};

struct GroundPoint {  // a point of a SURFACE LINE: of a cross-section or a structure
  double x = 0;
  double y = 0;
  double z = 0;
};

// A number that may be absent, in the room of one double: absent is a NaN, which the reader never
// gives (it reads no "nan"). Read as a std::optional<double>; it keeps a vertex of a large line at
// 32 bytes for X, Y, Z, M (48 with two std::optional<double>), and its values side by side, so that
// the layers write the line's geometry straight from the record (export_layers.cpp).
struct OptionalNumber {
  double value = std::numeric_limits<double>::quiet_NaN();
  constexpr OptionalNumber() = default;
  constexpr OptionalNumber(std::nullopt_t) {}
  constexpr OptionalNumber(double number) : value(number) {}
  constexpr OptionalNumber(const std::optional<double>& number)
      : value(number ? *number : std::numeric_limits<double>::quiet_NaN()) {}
  constexpr bool has_value() const { return value == value; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr double operator*() const { return value; }
  constexpr operator std::optional<double>() const {
    return has_value() ? std::optional<double>(value) : std::nullopt;
  }
};

struct CenterlineVertex {
  double x = 0;
  double y = 0;
  OptionalNumber z;
  OptionalNumber m;  // the distance along the reach from its first vertex
};

struct LeveeVertex {
  double x = 0;
  double y = 0;
  OptionalNumber z;
};

// The values of a vertex lie side by side, X, Y, Z (M): a list of vertices is an array of doubles.
static_assert(sizeof(CenterlineVertex) == 4 * sizeof(double));
static_assert(sizeof(LeveeVertex) == 3 * sizeof(double));
static_assert(sizeof(GroundPoint) == 3 * sizeof(double));
static_assert(sizeof(PlanPoint) == 2 * sizeof(double));

// A pair of numbers kept as written (NVALUES:, ELEVATION-VOLUME:), checked to be numbers.
struct NumberPair {
  std::string first;
  std::string second;
};

// WATER SURFACE EXTENTS: where one profile's water surface meets the ground, left and right.
struct ExtentLine {
  double xLeft = 0;
  double yLeft = 0;
  double xRight = 0;
  double yRight = 0;
  bool lost = false;  // its line could not be read: no extent, only its place in the order
};

struct HeaderEntry {
  std::string keyword;  // as written ("NUMBER OF CROSS-SECTIONS", "Xmin")
  std::string value;
};

// BEGIN HEADER: ... END HEADER:, handed over at its END HEADER:.
struct HeaderRecord {
  std::uint64_t line = 0;  // the BEGIN HEADER: line
  // Every keyword line of the header with its value, in order, those of its spatial extent
  // included (not the BEGIN and END lines themselves); a PROFILE NAMES: list gives one entry per
  // name, each with the keyword as written and the name as value.
  std::vector<HeaderEntry> entries;
  std::vector<std::string> profileNames;  // in order: the order of WATER ELEVATION: values
};

// ENDPOINT: x, y, z, id of the stream network, handed over at its line.
struct EndPointRecord {
  std::uint64_t line = 0;
  double x = 0;
  double y = 0;
  std::optional<double> z;  // a 0 stays a 0, though some producers write it for "no Z"
  std::optional<std::int64_t> id;
};

// A REACH: of the stream network, up to its END:.
struct ReachRecord {
  std::uint64_t line = 0;
  std::string river;  // STREAM ID, empty where not given
  std::string reach;  // REACH ID
  std::optional<std::int64_t> fromPoint;
  std::optional<std::int64_t> toPoint;
  std::vector<CenterlineVertex> centerline;
};

// A CROSS-SECTION: up to its END:.
struct CrossSectionRecord {
  std::uint64_t line = 0;
  std::string river;               // STREAM ID, never empty
  std::string reach;               // REACH ID, never empty
  std::string station;             // STATION as written, without its star; never empty
  bool interpolated = false;       // the station ended in a star
  std::string nodeName;            // NODE NAME, empty where not given
  std::optional<double> bankLeft;  // BANK POSITIONS: fractions of the cut line's plan length
  std::optional<double> bankRight;
  // REACH LENGTHS: in their order; a producer that writes two gives the left and the channel.
  std::optional<double> lengthLeft;
  std::optional<double> lengthChannel;
  std::optional<double> lengthRight;
  std::vector<NumberPair> nValues;  // NVALUES: fraction, n
  bool hasCutLine = false;          // a CUT LINE: keyword stands in the section
  std::vector<PlanPoint> cutLine;
  bool hasSurfaceLine = false;            // a SURFACE LINE: keyword stands in the section
  std::vector<GroundPoint> groundPoints;  // its points
  // WATER ELEVATION: one per value written, in the order of the header's profile names.
  std::vector<std::optional<double>> waterElevations;
  std::vector<ExtentLine> waterSurfaceExtents;  // one per line, in the same order
};

// A PROFILE LIMITS: of the bounds: the parts of one profile's flooded area.
struct FloodExtentRecord {
  std::uint64_t line = 0;
  std::string profile;  // PROFILE ID
  // The vertices of every POLYGON: list, one after the other; polygonEnds[k] is where the k-th
  // polygon's vertices end (the first starts at 0, each next one where the one before ends); a
  // POLYGON: without a vertex gives an empty one.
  std::vector<PlanPoint> vertices;
  std::vector<std::size_t> polygonEnds;
  bool lost = false;  // a vertex could not be read: the outline has no geometry
};

// An SA ID: of the storage areas, up to the next SA ID: or END STORAGE AREAS: (its POLYGON:
// closed by an END:, its ELEVATION-VOLUME: before that END: or after it).
struct StorageAreaRecord {
  std::uint64_t line = 0;
  std::string id;  // as written
  std::vector<PlanPoint> polygon;
  bool polygonLost = false;  // a vertex could not be read: the area has no geometry
  bool hasElevationVolume = false;  // an ELEVATION-VOLUME: keyword stands in the area
  std::vector<NumberPair> elevationVolume;
};

// An INEFFECTIVE ID: or BLOCKED ID: block, up to its END:.
struct AreaRecord {
  std::uint64_t line = 0;
  std::string id;
  std::vector<PlanPoint> polygon;
  bool polygonLost = false;  // a vertex could not be read: the area has no geometry
};

// A LEVEE ID: block, up to its END:.
struct LeveeRecord {
  std::uint64_t line = 0;
  std::string id;
  std::vector<LeveeVertex> vertices;  // its SURFACE LINE:
};

enum class StructureKind { BridgeCulvert, Inline, Lateral };

// A BRIDGE/CULVERT:, INLINE STRUCTURE: or LATERAL STRUCTURE: block, up to its END:.
struct StructureRecord {
  std::uint64_t line = 0;
  StructureKind kind = StructureKind::BridgeCulvert;
  std::string river;
  std::string reach;
  std::string station;  // as written, a star included
  std::string nodeName;
  std::optional<double> usDistance;  // US DISTANCE
  std::optional<double> topWidth;    // TOP WIDTH
  std::vector<PlanPoint> cutLine;
  std::vector<GroundPoint> surfaceLine;  // the deck or weir profile
};

enum class RecordKind {
  Header,
  EndPoint,
  Reach,
  CrossSection,
  FloodExtent,
  StorageArea,
  IneffectiveArea,
  BlockedObstruction,
  Levee,
  Structure,
};

// The reader's records, one of each kind: a sink reads the one its RecordKind names, which is
// valid until the sink returns.
struct ExportRecords {
  HeaderRecord header;
  EndPointRecord endPoint;
  ReachRecord reach;
  CrossSectionRecord section;
  FloodExtentRecord floodExtent;
  StorageAreaRecord storageArea;
  AreaRecord area;  // IneffectiveArea and BlockedObstruction
  LeveeRecord levee;
  StructureRecord structure;
};

}  // namespace veltra
