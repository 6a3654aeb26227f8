#include "export/export_blocks.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>
#include <utility>

#include "export/condensed_line.h"
#include "export/keyword_line.h"
#include "export/quoted_text.h"
#include "number/read_double.h"
#include "textio/counted_noun.h"
#include "textio/utf8_text.h"

namespace veltra {
namespace {

using export_blocks_detail::Frame;
using export_blocks_detail::List;
using export_blocks_detail::OpenFrame;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The keywords the reader knows, each a bit of OpenFrame::seen where a block may hold it once.
enum class Key {
  Other,
  CrossSection,
  End,
  ProfileNames,
  EndPoint,
  Reach,
  StreamId,
  ReachId,
  FromPoint,
  ToPoint,
  Centerline,
  Station,
  NodeName,
  BankPositions,
  ReachLengths,
  NValues,
  LeveePositions,
  IneffectivePositions,
  BlockedPositions,
  CutLine,
  SurfaceLine,
  WaterElevation,
  WaterSurfaceExtents,
  ProfileLimits,
  ProfileId,
  Polygon,
  SaId,
  ElevationVolume,
  LeveeId,
  IneffectiveId,
  BlockedId,
  BridgeCulvert,
  InlineStructure,
  LateralStructure,
  UsDistance,
  TopWidth,
};

struct KeyName {
  std::string_view name;  // upper case, no blank
  Key key;
};

constexpr KeyName kKeys[] = {
    {"CROSS-SECTION", Key::CrossSection},
    {"END", Key::End},
    {"PROFILENAMES", Key::ProfileNames},
    {"ENDPOINT", Key::EndPoint},
    {"REACH", Key::Reach},
    {"STREAMID", Key::StreamId},
    {"REACHID", Key::ReachId},
    {"FROMPOINT", Key::FromPoint},
    {"TOPOINT", Key::ToPoint},
    {"CENTERLINE", Key::Centerline},
    {"STATION", Key::Station},
    {"NODENAME", Key::NodeName},
    {"BANKPOSITIONS", Key::BankPositions},
    {"REACHLENGTHS", Key::ReachLengths},
    {"NVALUES", Key::NValues},
    {"LEVEEPOSITIONS", Key::LeveePositions},
    {"INEFFECTIVEPOSITIONS", Key::IneffectivePositions},
    {"BLOCKEDPOSITIONS", Key::BlockedPositions},
    {"CUTLINE", Key::CutLine},
    {"SURFACELINE", Key::SurfaceLine},
    {"WATERELEVATION", Key::WaterElevation},
    {"WATERSURFACEEXTENTS", Key::WaterSurfaceExtents},
    {"PROFILELIMITS", Key::ProfileLimits},
    {"PROFILEID", Key::ProfileId},
    {"POLYGON", Key::Polygon},
    {"SAID", Key::SaId},
    {"ELEVATION-VOLUME", Key::ElevationVolume},
    {"LEVEEID", Key::LeveeId},
    {"INEFFECTIVEID", Key::IneffectiveId},
    {"BLOCKEDID", Key::BlockedId},
    {"BRIDGE/CULVERT", Key::BridgeCulvert},
    {"INLINESTRUCTURE", Key::InlineStructure},
    {"LATERALSTRUCTURE", Key::LateralStructure},
    {"USDISTANCE", Key::UsDistance},
    {"TOPWIDTH", Key::TopWidth},
};

struct GroupName {
  std::string_view name;  // after BEGIN or END, upper case, no blank
  Frame frame;
  std::string_view end;  // its closing keyword, for messages
};

constexpr GroupName kGroups[] = {
    {"HEADER", Frame::Header, "END HEADER:"},
    {"SPATIALEXTENT", Frame::SpatialExtent, "END SPATIAL EXTENT:"},
    {"STREAMNETWORK", Frame::StreamNetwork, "END STREAM NETWORK:"},
    {"CROSS-SECTIONS", Frame::CrossSections, "END CROSS-SECTIONS:"},
    {"BOUNDS", Frame::Bounds, "END BOUNDS:"},
    {"STORAGEAREAS", Frame::StorageAreas, "END STORAGE AREAS:"},
    {"LEVEES", Frame::Levees, "END LEVEES:"},
    {"INEFFECTIVEAREAS", Frame::IneffectiveAreas, "END INEFFECTIVE AREAS:"},
    {"BLOCKEDOBSTRUCTIONS", Frame::BlockedObstructions, "END BLOCKED OBSTRUCTIONS:"},
    {"BRIDGES/CULVERTS", Frame::BridgesCulverts, "END BRIDGES/CULVERTS:"},
    {"INLINESTRUCTURES", Frame::InlineStructures, "END INLINE STRUCTURES:"},
    {"LATERALSTRUCTURES", Frame::LateralStructures, "END LATERAL STRUCTURES:"},
};

const GroupName* FindGroup(std::string_view name) {
  for (const GroupName& group : kGroups) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

const GroupName* GroupOf(Frame frame) {
  for (const GroupName& group : kGroups) {
    if (group.frame == frame) return &group;
  }
  return nullptr;
}

Key FindKey(std::string_view key) {
  for (const KeyName& known : kKeys) {
    if (known.name == key) return known.key;
  }
  return Key::Other;
}

inline bool IsBlock(Frame frame) { return frame >= Frame::Reach; }

inline std::uint64_t Bit(Key key) { return std::uint64_t{1} << static_cast<unsigned>(key); }

// The keyword in the form keywords are compared in: upper case, every blank left out.
void MakeKey(std::string& key, std::string_view keyword) {
  key.clear();
  for (const char c : keyword) {
    if (IsBlank(c)) continue;
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
}


// "the CROSS-SECTION: block opened at line 12"
std::string Describe(const OpenFrame& frame) {
  return "the " + frame.keyword + ": block opened at line " + std::to_string(frame.line);
}

// What closes the frame: "END:", "END STREAM NETWORK:", "END FOO:".
std::string Closing(const OpenFrame& frame) {
  if (IsBlock(frame.frame)) return "END:";
  if (frame.frame == Frame::Unknown) {
    // "BEGIN SOMETHING NEW" closes with "END SOMETHING NEW": its keyword after the five letters
    // of BEGIN, as written.
    std::size_t letters = 0, at = 0;
    while (letters != 5) letters += IsBlank(frame.keyword[at++]) ? 0 : 1;
    return "END" + frame.keyword.substr(at) + ":";
  }
  return std::string(GroupOf(frame.frame)->end);
}

// "X: inside the REACH: block opened at line 14, which has no END:"
std::string Inside(const ExportBlocks& state, std::string_view keyword) {
  const OpenFrame& top = state.open.back();
  return std::string(keyword) + ": inside " + Describe(top) + ", which has no " + Closing(top);
}

constexpr std::string_view kTakenAsEnded = "the block is taken as ended there";
constexpr std::string_view kPassedOver = "the line is passed over";

static_assert(static_cast<std::size_t>(RecordKind::Structure) + 1 ==
                  std::tuple_size_v<decltype(ExportBlocks::recordCounts)>,
              "one count per kind of record");

bool Hand(ExportBlocks& state, RecordKind kind) {
  ++state.recordCounts[static_cast<std::size_t>(kind)];
  if (state.sink.take != nullptr && !state.sink.take(state.sink.context, kind, state.records)) {
    state.stopped = true;
    return false;
  }
  return true;
}

void SetText(std::string& out, std::string_view text) {
  out.clear();
  AppendAsUtf8(out, text);
}

// --- values -------------------------------------------------------------------------------

// The values of a list item or of a keyword's value, from the left, as surface_point.h cuts a
// surface point line: runs of bytes that are neither blanks nor commas, apart by blanks, by one
// comma or by one comma with blanks around it; a comma before the first value, after the last or
// after another comma (blanks only between) leaves an empty piece.
struct ValueCursor {
  const char* p;
  const char* end;
  bool afterComma = false;
};

inline const char* SkipBlanks(const char* p, const char* end) {
  while (p != end && IsBlank(*p)) ++p;
  return p;
}

bool NextValue(ValueCursor& cursor, std::string_view& value) {
  const char* p = SkipBlanks(cursor.p, cursor.end);
  if (p == cursor.end) {
    if (!cursor.afterComma) return false;
    cursor.afterComma = false;
    value = std::string_view(p, 0);
    cursor.p = p;
    return true;
  }
  const char* const first = p;
  while (p != cursor.end && !IsBlank(*p) && *p != ',') ++p;
  value = std::string_view(first, static_cast<std::size_t>(p - first));
  p = SkipBlanks(p, cursor.end);
  cursor.afterComma = p != cursor.end && *p == ',';
  cursor.p = cursor.afterComma ? p + 1 : p;
  return true;
}

inline ValueCursor StartValues(std::string_view text) {
  return {text.data(), text.data() + text.size()};
}

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsNoValue(std::string_view value) {
  if (value.empty()) return true;
  if (value.size() != 4) return false;
  char lower[4];
  for (int i = 0; i < 4; ++i) lower[i] = Lower(value[static_cast<std::size_t>(i)]);
  const std::string_view word(lower, 4);
  return word == "none" || word == "null";
}

// The shape of a list item or a keyword's values.
struct Shape {
  const char* what;  // "a cut line vertex"
  const char* form;  // "X, Y"
  const char* names[4];
  std::size_t required;  // the first values that must be numbers
  std::size_t most;      // the most values (kUnbounded: any number)
  bool lastIsWhole;      // the last of `most` values is a whole number (ENDPOINT's id)
};

constexpr std::size_t kUnbounded = 0;

constexpr Shape kPlanVertex[] = {
    {"a cut line vertex", "X, Y", {"X", "Y"}, 2, 2, false},
    {"a polygon vertex", "X, Y", {"X", "Y"}, 2, 2, false},
};
constexpr Shape kCenterlineVertex{
    "a centerline vertex", "X, Y, Z, M", {"X", "Y", "Z", "M"}, 2, 4, false};
constexpr Shape kGroundPoint{"a ground point", "X, Y, Z", {"X", "Y", "Z"}, 3, 3, false};
constexpr Shape kStructurePoint{
    "a structure surface point", "X, Y, Z", {"X", "Y", "Z"}, 3, 3, false};
constexpr Shape kLeveeVertex{"a levee vertex", "X, Y, Z", {"X", "Y", "Z"}, 2, 3, false};
constexpr Shape kExtent{"a water surface extent of four numbers",
                        "XL, YL, XR, YR",
                        {"XL", "YL", "XR", "YR"},
                        4,
                        4,
                        false};
constexpr Shape kNValue{"an n value", "FRACTION, N", {"FRACTION", "N"}, 2, 2, false};
constexpr Shape kElevationVolume{
    "an elevation-volume pair", "ELEVATION, VOLUME", {"ELEVATION", "VOLUME"}, 2, 2, false};
constexpr Shape kEndPoint{"an ENDPOINT:", "X, Y, Z, ID", {"X", "Y", "Z", "ID"}, 2, 4, true};
constexpr Shape kBankPositions{"BANK POSITIONS:", "LEFT, RIGHT", {"LEFT", "RIGHT"}, 0, 2, false};
constexpr Shape kReachLengths{
    "REACH LENGTHS:", "LEFT, CHANNEL, RIGHT", {"LEFT", "CHANNEL", "RIGHT"}, 0, 3, false};
constexpr Shape kOneNumber{"one number or no value", "", {"VALUE"}, 0, 1, false};
constexpr Shape kOneWhole{"one whole number or no value", "", {"ID"}, 0, 1, true};
constexpr Shape kWaterElevation{"WATER ELEVATION:", "", {}, 0, kUnbounded, false};

// One value as read: its text, and its number where it has one.
struct Value {
  std::string_view text;
  std::optional<double> number;
  std::optional<std::int64_t> whole;
};

constexpr std::size_t kMostStored = 4;

// What ReadValues found wrong, in the form of a compiler message.
bool Problem(ExportBlocks& state, std::string message) {
  state.problem = std::move(message);
  return false;
}

// Reads the values of `text` (the item line, or a keyword's value) as `shape` says, into
// `values` (the first kMostStored; WATER ELEVATION:'s go to `elevations`). Numbers are read by
// the tables' rule (ReadExportNumber). False, with what is wrong in state.problem, for the first
// fault from the left: a value neither a number nor "no value", then a count of values outside
// the shape's, then a value the shape needs given as "no value". The caller makes it a warning
// (Lose).
bool ReadValues(ExportBlocks& state, std::string_view text, const Shape& shape, Value* values,
                std::vector<std::optional<double>>* elevations = nullptr) {
  const std::string_view shown = TrimBlanks(text);
  ValueCursor cursor = StartValues(text);
  std::string_view piece;
  std::size_t count = 0;
  while (NextValue(cursor, piece)) {
    const bool whole = shape.lastIsWhole && count + 1 == shape.most;
    std::optional<double> number;
    std::optional<std::int64_t> wholeNumber;
    if (!IsNoValue(piece)) {
      if (whole) {
        std::int64_t parsed = 0;
        const char* first = piece.data() + (piece[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, piece.data() + piece.size(), parsed);
        if (error != std::errc() || end != piece.data() + piece.size() ||
            (piece[0] == '+' && piece.size() > 1 && piece[1] == '-')) {
          return Problem(state,
                      "expected a whole number or no value, found " + QuotedInMessage(piece) + " in " +
                          QuotedInMessage(shown));
        }
        wholeNumber = parsed;
      } else {
        const DoubleRead read = ReadExportNumber(piece);
        if (read.status == DoubleStatus::Invalid) {
          return Problem(
              state,
              "expected a number or no value, found " + QuotedInMessage(piece) + " in " + QuotedInMessage(shown));
        }
        if (read.status == DoubleStatus::Overflow) {
          return Problem(
              state,
              "number " + QuotedInMessage(piece) + " beyond the range of a double in " + QuotedInMessage(shown));
        }
        number = read.value;
      }
    }
    if (elevations != nullptr) elevations->push_back(number);
    if (count < kMostStored) values[count] = {piece, number, wholeNumber};
    ++count;
  }
  if (shape.most != kUnbounded && (count < shape.required || count > shape.most)) {
    // A single value ("one number or no value") needs no form and no bound.
    const std::string form = shape.form[0] == '\0' ? "" : std::string(" \"") + shape.form + "\"";
    const std::string expected = shape.required == shape.most || shape.most == 1 ? std::string()
                                 : count > shape.most
                                     ? " (at most " + std::to_string(shape.most) + ")"
                                     : " (at least " + std::to_string(shape.required) + ")";
    return Problem(state,
                std::string("expected ") + shape.what + form + expected + ", found " +
                    CountedNoun(count, "value", "values") +
                    (shown.empty() ? std::string() : " in " + QuotedInMessage(shown)));
  }
  for (std::size_t i = 0; i < shape.required; ++i) {
    if (!values[i].number) {
      return Problem(state,
                  std::string("expected ") + shape.what + " \"" + shape.form +
                      "\", found no value for " + shape.names[i] + " in " + QuotedInMessage(shown));
    }
  }
  return true;
}

// --- list items ---------------------------------------------------------------------------

// A warning: what ReadValues found, at its line, and what is left empty for it. The reading goes
// on; only the first kKeptWarnings are kept, every one is counted.
bool Lose(ExportBlocks& state, std::uint64_t lineNumber, std::string_view leftEmpty) {
  ++state.warningCount;
  if (state.warnings.size() < kKeptWarnings)
    state.warnings.push_back({lineNumber, state.problem + "; " + std::string(leftEmpty)});
  return true;
}

// A list item that cannot be read costs the whole list (its geometry or its attribute): the list
// is emptied, and its further items are passed over (`listLost`).
bool LoseList(ExportBlocks& state, std::uint64_t lineNumber, std::string_view leftEmpty) {
  ExportRecords& records = state.records;
  switch (state.list) {
    case List::CutLine: records.section.cutLine.clear(); break;
    case List::NValues: records.section.nValues.clear(); break;
    case List::FloodPolygon: records.floodExtent.lost = true; break;
    case List::StoragePolygon:
      records.storageArea.polygon.clear();
      records.storageArea.polygonLost = true;
      break;
    case List::ElevationVolume: records.storageArea.elevationVolume.clear(); break;
    case List::AreaPolygon:
      records.area.polygon.clear();
      records.area.polygonLost = true;
      break;
    case List::Centerline: records.reach.centerline.clear(); break;
    case List::LeveeLine: records.levee.vertices.clear(); break;
    case List::StructureCutLine: records.structure.cutLine.clear(); break;
    case List::StructureSurface: records.structure.surfaceLine.clear(); break;
    default: break;
  }
  state.listLost = true;
  return Lose(state, lineNumber, leftEmpty);
}

// `cut`: the line is the head of a longer one, which no list item is: it cannot be read.
bool TakeListItem(ExportBlocks& state, std::string_view line, bool cut, std::uint64_t lineNumber) {
  ExportRecords& records = state.records;
  Value v[kMostStored];
  if (state.listLost) return true;
  const auto ReadValues = [&state, line, cut](ExportBlocks&, std::string_view, const Shape& shape,
                                              Value* values) {
    if (cut) {
      state.problem = "expected a list line, found a line of more than " +
                      std::to_string(kMaxExportLine) + " characters";
      return false;
    }
    return veltra::ReadValues(state, line, shape, values);
  };
  switch (state.list) {
    case List::None:
    case List::PassedOver: return true;
    case List::ProfileNames: {
      HeaderRecord& header = records.header;
      header.profileNames.emplace_back();
      AppendAsUtf8(header.profileNames.back(), TrimBlanks(line));
      header.entries.push_back({state.listKeyword, header.profileNames.back()});
      if (cut) {
        state.problem = "a profile name of more than " + std::to_string(kMaxExportLine) +
                        " characters";
        Lose(state, lineNumber, "the name is cut there");
      }
      return true;
    }
    case List::CutLine:
    case List::FloodPolygon:
    case List::StoragePolygon:
    case List::AreaPolygon:
    case List::StructureCutLine: {
      const bool cut = state.list == List::CutLine || state.list == List::StructureCutLine;
      if (!ReadValues(state, line, kPlanVertex[cut ? 0 : 1], v)) {
        switch (state.list) {
          case List::CutLine:
            return LoseList(state, lineNumber,
                            "the cross-section is left without its cut line (no geometry, no bank "
                            "points)");
          case List::FloodPolygon:
            return LoseList(state, lineNumber, "the flood outline is left without a geometry");
          case List::StructureCutLine:
            return LoseList(state, lineNumber, "the structure is left without a geometry");
          default: return LoseList(state, lineNumber, "the area is left without a geometry");
        }
      }
      const PlanPoint point{*v[0].number, *v[1].number};
      switch (state.list) {
        case List::CutLine: records.section.cutLine.push_back(point); break;
        case List::FloodPolygon: records.floodExtent.vertices.push_back(point); break;
        case List::StoragePolygon: records.storageArea.polygon.push_back(point); break;
        case List::AreaPolygon: records.area.polygon.push_back(point); break;
        default: records.structure.cutLine.push_back(point); break;
      }
      if (state.list == List::FloodPolygon)
        records.floodExtent.polygonEnds.back() = records.floodExtent.vertices.size();
      return true;
    }
    case List::SurfaceLine:
      // The ground points are the tables' own: a point they cannot read fails the export there,
      // with their message; the layers leave it out.
      if (!ReadValues(state, line, kGroundPoint, v)) return true;
      records.section.groundPoints.push_back({*v[0].number, *v[1].number, *v[2].number});
      return true;
    case List::StructureSurface:
      if (!ReadValues(state, line, kStructurePoint, v))
        return LoseList(state, lineNumber, "the structure profile is left out");
      records.structure.surfaceLine.push_back({*v[0].number, *v[1].number, *v[2].number});
      return true;
    case List::Centerline:
      if (!ReadValues(state, line, kCenterlineVertex, v))
        return LoseList(state, lineNumber, "the centerline is left without a geometry");
      records.reach.centerline.push_back({*v[0].number, *v[1].number, v[2].number, v[3].number});
      return true;
    case List::LeveeLine:
      if (!ReadValues(state, line, kLeveeVertex, v))
        return LoseList(state, lineNumber, "the levee is left without a geometry");
      records.levee.vertices.push_back({*v[0].number, *v[1].number, v[2].number});
      return true;
    case List::Extents:
      // One line a profile: a line that cannot be read leaves out its extent alone.
      if (!ReadValues(state, line, kExtent, v)) {
        records.section.waterSurfaceExtents.push_back({0, 0, 0, 0, true});
        return Lose(state, lineNumber, "this water surface extent is left out");
      }
      records.section.waterSurfaceExtents.push_back(
          {*v[0].number, *v[1].number, *v[2].number, *v[3].number, false});
      return true;
    case List::NValues:
    case List::ElevationVolume: {
      const bool n = state.list == List::NValues;
      if (!ReadValues(state, line, n ? kNValue : kElevationVolume, v)) {
        return LoseList(state, lineNumber,
                        n ? "the n values are left empty" : "the elevation-volume pairs are left empty");
      }
      (n ? records.section.nValues : records.storageArea.elevationVolume)
          .push_back({std::string(v[0].text), std::string(v[1].text)});
      return true;
    }
  }
  return true;
}

// --- blocks -------------------------------------------------------------------------------

// Opens a block or group: its record emptied (its storage kept), its keyword remembered.
void Open(ExportBlocks& state, Frame frame, const KeywordLine& keywordLine,
          std::uint64_t lineNumber, std::string_view name = {}) {
  state.open.push_back({frame, lineNumber, std::string(keywordLine.keyword), std::string(name), 0});
  ExportRecords& records = state.records;
  switch (frame) {
    case Frame::Header:
      records.header.line = lineNumber;
      records.header.entries.clear();
      records.header.profileNames.clear();
      break;
    case Frame::Reach: {
      ReachRecord& reach = records.reach;
      reach.line = lineNumber;
      reach.river.clear();
      reach.reach.clear();
      reach.fromPoint.reset();
      reach.toPoint.reset();
      reach.centerline.clear();
      break;
    }
    case Frame::CrossSection: {
      CrossSectionRecord& section = records.section;
      section.line = lineNumber;
      section.river.clear();
      section.reach.clear();
      section.station.clear();
      section.interpolated = false;
      section.nodeName.clear();
      section.bankLeft.reset();
      section.bankRight.reset();
      section.lengthLeft.reset();
      section.lengthChannel.reset();
      section.lengthRight.reset();
      section.nValues.clear();
      section.hasCutLine = false;
      section.cutLine.clear();
      section.hasSurfaceLine = false;
      section.groundPoints.clear();
      section.waterElevations.clear();
      section.waterSurfaceExtents.clear();
      break;
    }
    case Frame::ProfileLimits:
      records.floodExtent.line = lineNumber;
      records.floodExtent.profile.clear();
      records.floodExtent.vertices.clear();
      records.floodExtent.polygonEnds.clear();
      records.floodExtent.lost = false;
      break;
    case Frame::StorageArea:
      records.storageArea.line = lineNumber;
      SetText(records.storageArea.id, keywordLine.value);
      records.storageArea.polygon.clear();
      records.storageArea.polygonLost = false;
      records.storageArea.hasElevationVolume = false;
      records.storageArea.elevationVolume.clear();
      break;
    case Frame::IneffectiveArea:
    case Frame::BlockedObstruction:
      records.area.line = lineNumber;
      SetText(records.area.id, keywordLine.value);
      records.area.polygon.clear();
      records.area.polygonLost = false;
      break;
    case Frame::Levee:
      records.levee.line = lineNumber;
      SetText(records.levee.id, keywordLine.value);
      records.levee.vertices.clear();
      break;
    case Frame::Structure: {
      StructureRecord& structure = records.structure;
      structure.line = lineNumber;
      structure.river.clear();
      structure.reach.clear();
      structure.station.clear();
      structure.nodeName.clear();
      structure.usDistance.reset();
      structure.topWidth.reset();
      structure.cutLine.clear();
      structure.surfaceLine.clear();
      break;
    }
    default: break;
  }
}

// Hands over the record of the innermost block and closes it.
bool Close(ExportBlocks& state) {
  const Frame frame = state.open.back().frame;
  state.open.pop_back();
  switch (frame) {
    case Frame::Header: return Hand(state, RecordKind::Header);
    case Frame::Reach: return Hand(state, RecordKind::Reach);
    case Frame::CrossSection: return Hand(state, RecordKind::CrossSection);
    case Frame::ProfileLimits: return Hand(state, RecordKind::FloodExtent);
    case Frame::StorageArea: return Hand(state, RecordKind::StorageArea);
    case Frame::IneffectiveArea: return Hand(state, RecordKind::IneffectiveArea);
    case Frame::BlockedObstruction: return Hand(state, RecordKind::BlockedObstruction);
    case Frame::Levee: return Hand(state, RecordKind::Levee);
    case Frame::Structure: return Hand(state, RecordKind::Structure);
    default: return true;
  }
}

// A keyword a block holds once: false for its second time, which is passed over with a warning
// (its list too). (A cross-section's heading and its surface line come once: the tables' reading
// fails a second one.)
bool FirstTime(ExportBlocks& state, Key key, const KeywordLine& keywordLine,
               std::uint64_t lineNumber) {
  std::uint64_t& seen = state.open.back().seen;
  if ((seen & Bit(key)) != 0) {
    state.problem =
        "second " + std::string(keywordLine.keyword) + ": in " + Describe(state.open.back());
    state.list = List::PassedOver;
    Lose(state, lineNumber, "the second is passed over");
    return false;
  }
  seen |= Bit(key);
  return true;
}

// A list keyword of the innermost block: `list` takes the lines after it.
bool StartList(ExportBlocks& state, Key key, List list, const KeywordLine& keywordLine,
               std::uint64_t lineNumber) {
  if (!FirstTime(state, key, keywordLine, lineNumber)) return true;
  state.list = list;
  return true;
}

// STREAM ID:, REACH ID:, STATION: of a cross-section, as the tables' reading took it: once, with
// a value.
bool TakeHeading(ExportBlocks& state, Key key, std::string& field, const KeywordLine& keywordLine) {
  state.open.back().seen |= Bit(key);
  std::string_view value = keywordLine.value;
  if (key == Key::Station && value.ends_with('*')) {
    state.records.section.interpolated = true;
    value = TrimBlanks(value.substr(0, value.size() - 1));
  }
  SetText(field, value);
  return true;
}

bool TakeText(ExportBlocks& state, Key key, std::string& field, const KeywordLine& keywordLine,
              std::uint64_t lineNumber) {
  if (!FirstTime(state, key, keywordLine, lineNumber)) return true;
  SetText(field, keywordLine.value);
  return true;
}

// "US DISTANCE: is left empty"
std::string LeftEmpty(const KeywordLine& keywordLine) {
  return std::string(keywordLine.keyword) + ": is left empty";
}

bool TakeNumber(ExportBlocks& state, Key key, std::optional<double>& field,
                const KeywordLine& keywordLine, std::uint64_t lineNumber) {
  if (!FirstTime(state, key, keywordLine, lineNumber)) return true;
  Value v[kMostStored];
  if (!ReadValues(state, keywordLine.value, kOneNumber, v))
    return Lose(state, lineNumber, LeftEmpty(keywordLine));
  field = v[0].number;
  return true;
}

bool TakeWhole(ExportBlocks& state, Key key, std::optional<std::int64_t>& field,
               const KeywordLine& keywordLine, std::uint64_t lineNumber) {
  if (!FirstTime(state, key, keywordLine, lineNumber)) return true;
  Value v[kMostStored];
  if (!ReadValues(state, keywordLine.value, kOneWhole, v))
    return Lose(state, lineNumber, LeftEmpty(keywordLine));
  field = v[0].whole;
  return true;
}

// A keyword line inside a cross-section.
bool TakeSectionKeyword(ExportBlocks& state, Key key, const KeywordLine& kw,
                        std::uint64_t lineNumber) {
  CrossSectionRecord& section = state.records.section;
  Value v[kMostStored];
  switch (key) {
    case Key::StreamId: return TakeHeading(state, key, section.river, kw);
    case Key::ReachId: return TakeHeading(state, key, section.reach, kw);
    case Key::Station: return TakeHeading(state, key, section.station, kw);
    case Key::NodeName: return TakeText(state, key, section.nodeName, kw, lineNumber);
    case Key::BankPositions:
      if (!FirstTime(state, key, kw, lineNumber)) return true;
      if (!ReadValues(state, kw.value, kBankPositions, v))
        return Lose(state, lineNumber, "both bank positions are left empty (no bank points)");
      section.bankLeft = v[0].number;
      section.bankRight = v[1].number;
      return true;
    case Key::ReachLengths:
      if (!FirstTime(state, key, kw, lineNumber)) return true;
      if (!ReadValues(state, kw.value, kReachLengths, v))
        return Lose(state, lineNumber, "the three reach lengths are left empty");
      section.lengthLeft = v[0].number;
      section.lengthChannel = v[1].number;
      section.lengthRight = v[2].number;
      return true;
    case Key::WaterElevation:
      if (!FirstTime(state, key, kw, lineNumber)) return true;
      if (!ReadValues(state, kw.value, kWaterElevation, v, &section.waterElevations)) {
        section.waterElevations.clear();
        return Lose(state, lineNumber, "every water elevation of the cross-section is left empty");
      }
      // One value a profile of the header before it: more is a blank typed inside a number.
      if (const std::size_t profiles = state.records.header.profileNames.size(); profiles == 0) {
        // With no profile named there is nothing to keep a value under: the values are passed
        // over, told once an export.
        const bool anyNumber = std::any_of(section.waterElevations.begin(),
                                           section.waterElevations.end(),
                                           [](const std::optional<double>& e) { return e.has_value(); });
        section.waterElevations.clear();
        if (!anyNumber || state.unnamedProfilesTold) return true;
        state.unnamedProfilesTold = true;
        state.problem = "the header names no profiles (no PROFILE NAMES:) for WATER ELEVATION: " +
                        QuotedInMessage(TrimBlanks(kw.value));
        return Lose(state, lineNumber, "no water elevation of the export is kept");
      } else if (section.waterElevations.size() > profiles) {
        state.problem = "expected WATER ELEVATION: one value per profile (at most " +
                        std::to_string(profiles) + "), found " +
                        CountedNoun(section.waterElevations.size(), "value", "values") + " in " +
                        QuotedInMessage(kw.value);
        section.waterElevations.clear();
        return Lose(state, lineNumber, "every water elevation of the cross-section is left empty");
      }
      return true;
    case Key::NValues: return StartList(state, key, List::NValues, kw, lineNumber);
    case Key::CutLine:
      section.hasCutLine = true;
      return StartList(state, key, List::CutLine, kw, lineNumber);
    case Key::SurfaceLine:
      section.hasSurfaceLine = true;
      return StartList(state, key, List::SurfaceLine, kw, lineNumber);
    case Key::WaterSurfaceExtents: return StartList(state, key, List::Extents, kw, lineNumber);
    default: state.list = List::PassedOver; return true;
  }
}

bool TakeStructureKeyword(ExportBlocks& state, Key key, const KeywordLine& kw,
                          std::uint64_t lineNumber) {
  StructureRecord& structure = state.records.structure;
  switch (key) {
    case Key::StreamId: return TakeText(state, key, structure.river, kw, lineNumber);
    case Key::ReachId: return TakeText(state, key, structure.reach, kw, lineNumber);
    case Key::Station: return TakeText(state, key, structure.station, kw, lineNumber);
    case Key::NodeName: return TakeText(state, key, structure.nodeName, kw, lineNumber);
    case Key::UsDistance: return TakeNumber(state, key, structure.usDistance, kw, lineNumber);
    case Key::TopWidth: return TakeNumber(state, key, structure.topWidth, kw, lineNumber);
    case Key::CutLine: return StartList(state, key, List::StructureCutLine, kw, lineNumber);
    case Key::SurfaceLine: return StartList(state, key, List::StructureSurface, kw, lineNumber);
    default: state.list = List::PassedOver; return true;
  }
}

// A keyword line inside the innermost block (not its END:).
bool TakeBlockKeyword(ExportBlocks& state, Key key, const KeywordLine& kw,
                      std::uint64_t lineNumber) {
  ExportRecords& records = state.records;
  switch (state.open.back().frame) {
    case Frame::CrossSection: return TakeSectionKeyword(state, key, kw, lineNumber);
    case Frame::Structure: return TakeStructureKeyword(state, key, kw, lineNumber);
    case Frame::Reach:
      switch (key) {
        case Key::StreamId: return TakeText(state, key, records.reach.river, kw, lineNumber);
        case Key::ReachId: return TakeText(state, key, records.reach.reach, kw, lineNumber);
        case Key::FromPoint: return TakeWhole(state, key, records.reach.fromPoint, kw, lineNumber);
        case Key::ToPoint: return TakeWhole(state, key, records.reach.toPoint, kw, lineNumber);
        case Key::Centerline: return StartList(state, key, List::Centerline, kw, lineNumber);
        default: break;
      }
      break;
    case Frame::ProfileLimits:
      if (key == Key::ProfileId)
        return TakeText(state, key, records.floodExtent.profile, kw, lineNumber);
      if (key == Key::Polygon) {  // one or more: the parts of the flooded area
        records.floodExtent.polygonEnds.push_back(records.floodExtent.vertices.size());
        state.list = List::FloodPolygon;
        return true;
      }
      break;
    case Frame::StorageArea:
      if (key == Key::Polygon) return StartList(state, key, List::StoragePolygon, kw, lineNumber);
      if (key == Key::ElevationVolume) {
        records.storageArea.hasElevationVolume = true;
        return StartList(state, key, List::ElevationVolume, kw, lineNumber);
      }
      break;
    case Frame::IneffectiveArea:
    case Frame::BlockedObstruction:
      if (key == Key::Polygon) return StartList(state, key, List::AreaPolygon, kw, lineNumber);
      break;
    case Frame::Levee:
      if (key == Key::SurfaceLine) return StartList(state, key, List::LeveeLine, kw, lineNumber);
      break;
    default: break;
  }
  state.list = List::PassedOver;
  return true;
}

// The block a keyword opens in a group, or Frame::Unknown for none.
Frame BlockOpenedBy(Frame group, Key key) {
  switch (group) {
    case Frame::StreamNetwork:
      if (key == Key::Reach) return Frame::Reach;
      if (key == Key::EndPoint) return Frame::StreamNetwork;  // a block of one line
      break;
    case Frame::Bounds:
      if (key == Key::ProfileLimits) return Frame::ProfileLimits;
      break;
    case Frame::StorageAreas:
      if (key == Key::SaId) return Frame::StorageArea;
      break;
    case Frame::Levees:
      if (key == Key::LeveeId) return Frame::Levee;
      break;
    case Frame::IneffectiveAreas:
      if (key == Key::IneffectiveId) return Frame::IneffectiveArea;
      break;
    case Frame::BlockedObstructions:
      if (key == Key::BlockedId) return Frame::BlockedObstruction;
      break;
    case Frame::BridgesCulverts:
    case Frame::InlineStructures:
    case Frame::LateralStructures:
      if (key == Key::BridgeCulvert || key == Key::InlineStructure || key == Key::LateralStructure)
        return Frame::Structure;
      break;
    default: break;
  }
  return Frame::Unknown;
}

bool TakeEndPoint(ExportBlocks& state, const KeywordLine& kw, std::uint64_t lineNumber) {
  Value v[kMostStored];
  if (!ReadValues(state, kw.value, kEndPoint, v))
    return Lose(state, lineNumber, "the network point is left out");
  EndPointRecord& point = state.records.endPoint;
  point.line = lineNumber;
  point.x = *v[0].number;
  point.y = *v[1].number;
  point.z = v[2].number;
  point.id = v[3].whole;
  return Hand(state, RecordKind::EndPoint);
}

// A keyword line in a group, no block of it open.
bool TakeGroupKeyword(ExportBlocks& state, Key key, const KeywordLine& kw,
                      std::uint64_t lineNumber) {
  const Frame group = state.open.back().frame;
  if (group == Frame::Header || group == Frame::SpatialExtent) {
    if (key == Key::ProfileNames && group == Frame::Header) {
      state.list = List::ProfileNames;
      state.listKeyword.assign(kw.keyword);  // the keyword of each name's entry
      return true;
    }
    state.records.header.entries.push_back({std::string(kw.keyword), std::string()});
    AppendAsUtf8(state.records.header.entries.back().value, kw.value);
    state.list = List::PassedOver;
    return true;
  }
  const Frame block = BlockOpenedBy(group, key);
  if (block == Frame::StreamNetwork) return TakeEndPoint(state, kw, lineNumber);
  if (block != Frame::Unknown) {
    Open(state, block, kw, lineNumber);
    if (block == Frame::Structure) {
      state.records.structure.kind = key == Key::BridgeCulvert     ? StructureKind::BridgeCulvert
                                     : key == Key::InlineStructure ? StructureKind::Inline
                                                                   : StructureKind::Lateral;
    }
    return true;
  }
  state.list = List::PassedOver;
  return true;
}

// A block or group that has lost its closing line: a warning with `message`, and every open frame
// above the first `depth` taken as ended there, the innermost first, each block's record handed
// over as at its END:. False where that stops the reading (a sink that stops). No cross-section
// is among them: only the tables' reading ends one (SectionPart::Ends).
bool Recover(ExportBlocks& state, std::uint64_t lineNumber, std::string message, std::size_t depth) {
  state.problem = std::move(message);
  Lose(state, lineNumber, kTakenAsEnded);
  while (state.open.size() > depth) {
    if (!Close(state)) return false;
  }
  return true;
}

// A line that stands where it cannot: a warning, and the line passed over.
bool PassOver(ExportBlocks& state, std::uint64_t lineNumber, std::string message) {
  state.problem = std::move(message);
  Lose(state, lineNumber, kPassedOver);
  state.list = List::PassedOver;
  return true;
}

// The keyword of a line as the structure of the sections makes it: the part the tables' reading
// gave the line decides it; a keyword of that structure the tables did not take as one (a
// CROSS-SECTION: inside a section, or one written otherwise than they read it) is no keyword of
// it here either: one the block does not know.
Key KeyOfPart(const ExportBlocks& state, Key known, SectionPart part) {
  switch (part) {
    case SectionPart::Opens: return Key::CrossSection;
    case SectionPart::River: return Key::StreamId;
    case SectionPart::Reach: return Key::ReachId;
    case SectionPart::Station: return Key::Station;
    case SectionPart::SurfaceOpens: return Key::SurfaceLine;
    case SectionPart::Ends: return Key::End;
    case SectionPart::None:
    case SectionPart::SurfacePoint: break;
  }
  if (known == Key::CrossSection) return Key::Other;
  const bool inSection = !state.open.empty() && state.open.back().frame == Frame::CrossSection;
  const bool structure = known == Key::End || known == Key::StreamId || known == Key::ReachId ||
                         known == Key::Station || known == Key::SurfaceLine;
  return inSection && structure ? Key::Other : known;
}

// Whether `key` (compared form) is the BEGIN X: of a group known where it stands: a spatial
// extent only in the header, under the unknown blocks open.
bool OpensKnownGroup(const ExportBlocks& state, std::string_view key) {
  if (key.size() <= 5 || !key.starts_with("BEGIN")) return false;
  const GroupName* group = FindGroup(key.substr(5));
  if (group == nullptr) return false;
  if (group->frame != Frame::SpatialExtent) return true;
  std::size_t at = state.open.size();
  while (at != 0 && state.open[at - 1].frame == Frame::Unknown) --at;
  return at != 0 && state.open[at - 1].frame == Frame::Header;
}

// The keyword line: what it opens, closes or gives. The sections open and end, and take their
// headings and surface lines, where the tables' reading says (`part`), which also fails the
// export where they do not hold; anywhere else a line out of place costs a warning, and the
// reading goes on as the line says.
bool TakeKeyword(ExportBlocks& state, const KeywordLine& kw, bool cut, SectionPart part,
                 std::uint64_t lineNumber) {
  state.list = List::None;
  state.listLost = false;
  MakeKey(state.key, kw.keyword);
  const std::string_view key = state.key;
  const Key known = KeyOfPart(state, FindKey(key), part);

  // Inside a group the reader does not know, only its end, a CROSS-SECTION: and the BEGIN X: of a
  // group it knows count: the last two end it where it lost its end, so that one block without
  // its end does not take the rest of the export with it.
  if (!state.open.empty() && state.open.back().frame == Frame::Unknown) {
    if (known != Key::CrossSection && !OpensKnownGroup(state, key)) {
      if (key.starts_with("END") && key.substr(3) == state.open.back().name) state.open.pop_back();
      return true;
    }
    state.problem = Inside(state, kw.keyword);
    Lose(state, lineNumber, kTakenAsEnded);
    while (!state.open.empty() && state.open.back().frame == Frame::Unknown) state.open.pop_back();
  }

  if (known == Key::CrossSection) {
    if (!state.open.empty() && state.open.back().frame != Frame::CrossSections) {
      // In any block but a cross-section (the tables fail a cross-section in a cross-section),
      // that block lost its end.
      const std::size_t depth = state.open.front().frame == Frame::CrossSections ? 1 : 0;
      if (!Recover(state, lineNumber, Inside(state, kw.keyword), depth)) return false;
    }
    Open(state, Frame::CrossSection, kw, lineNumber);
    return true;
  }

  if (key.size() > 5 && key.starts_with("BEGIN")) {
    const std::string_view name = key.substr(5);
    const GroupName* group = FindGroup(name);
    const bool nested = !state.open.empty();
    const bool inSection = nested && state.open.back().frame == Frame::CrossSection;
    // A spatial extent is a group of the header's alone; anywhere else it is not known.
    if (group != nullptr && group->frame == Frame::SpatialExtent &&
        !(nested && state.open.back().frame == Frame::Header))
      group = nullptr;
    if (group == nullptr) {
      ++state.unknownBlocks;
      if (state.unknownBlocksSeen.size() < kKeptUnknownBlocks)
        state.unknownBlocksSeen.push_back({lineNumber, std::string(kw.keyword)});
      // Inside a cross-section its lines are the section's, as the tables read them.
      if (!inSection) Open(state, Frame::Unknown, kw, lineNumber, name);
      return true;
    }
    // The cross-section stays open for the tables, which read on to its END:.
    if (inSection) return PassOver(state, lineNumber, Inside(state, kw.keyword));
    if (nested && group->frame != Frame::SpatialExtent) {
      if (!Recover(state, lineNumber, Inside(state, kw.keyword), 0)) return false;
    }
    Open(state, group->frame, kw, lineNumber);
    return true;
  }

  if (key.size() > 3 && key.starts_with("END") && known != Key::EndPoint) {
    if (const GroupName* group = FindGroup(key.substr(3))) {
      if (state.open.empty()) return true;  // an END X: of no open group: passed over
      const OpenFrame& top = state.open.back();
      // A storage area ends with its group.
      if (top.frame == Frame::StorageArea && group->frame == Frame::StorageAreas) {
        if (!Close(state)) return false;
      } else if (top.frame != group->frame) {
        const std::string message =
            IsBlock(top.frame)
                ? Describe(top) + " has no END: before " + std::string(kw.keyword) + ":"
                : Inside(state, kw.keyword);
        std::size_t at = state.open.size();
        while (at != 0 && state.open[at - 1].frame != group->frame) --at;
        if (top.frame == Frame::CrossSection || at == 0) return PassOver(state, lineNumber, message);
        if (!Recover(state, lineNumber, message, at)) return false;
      }
      return Close(state);
    }
  }

  if (state.open.empty()) {
    state.list = List::PassedOver;
    return true;
  }
  const OpenFrame& top = state.open.back();
  if (known == Key::End) {
    // The END: of a storage area closes its polygon; the area goes on up to the next SA ID:.
    if (!IsBlock(top.frame) || top.frame == Frame::StorageArea) return true;
    return Close(state);
  }
  const std::string tooLong = std::string(kw.keyword) + ": value of more than " +
                              std::to_string(kMaxExportLine) + " characters";
  // (A cut heading value fails the export in the tables' reading.)
  if (cut && known != Key::Other) return PassOver(state, lineNumber, tooLong);
  // Only its END: ends a cross-section: a keyword that opens a block of the group around it is
  // a keyword of the section there.
  if (top.frame == Frame::CrossSection) return TakeBlockKeyword(state, known, kw, lineNumber);
  if (IsBlock(top.frame)) {
    const Frame group =
        state.open.size() >= 2 ? state.open[state.open.size() - 2].frame : Frame::CrossSections;
    if (BlockOpenedBy(group, known) != Frame::Unknown) {
      if (top.frame == Frame::StorageArea && known == Key::SaId) {
        if (!Close(state)) return false;
        Open(state, Frame::StorageArea, kw, lineNumber);
        return true;
      }
      if (!Recover(state, lineNumber, Inside(state, kw.keyword), state.open.size() - 1))
        return false;
      return TakeGroupKeyword(state, known, kw, lineNumber);
    }
    return TakeBlockKeyword(state, known, kw, lineNumber);
  }
  if (cut && (top.frame == Frame::Header || top.frame == Frame::SpatialExtent))
    return PassOver(state, lineNumber, tooLong);
  return TakeGroupKeyword(state, known, kw, lineNumber);
}

bool TakeLine(ExportBlocks& state, std::string_view line, bool cut, SectionPart part,
              std::uint64_t lineNumber) {
  if (state.stopped) return false;
  if (!state.started) {
    state.started = true;
    if (line.starts_with(kUtf8Mark)) line.remove_prefix(kUtf8Mark.size());
    if (line.starts_with('#')) return true;  // a comment, naming the producer
  }
  const std::size_t first = FirstNonBlank(line);
  if (first == line.size()) return true;
  KeywordLine keywordLine;
  if (!IsAsciiLetter(line[first]) || !ParseKeywordLine(line, keywordLine)) {
    if (state.list == List::None || state.list == List::PassedOver) return true;
    return TakeListItem(state, line, cut, lineNumber);
  }
  return TakeKeyword(state, keywordLine, cut, part, lineNumber);
}

}  // namespace

bool TakeBlockLine(ExportBlocks& state, std::string_view line, SectionPart part,
                   std::uint64_t lineNumber) {
  return TakeLine(state, line, false, part, lineNumber);
}

bool TakeCutBlockLine(ExportBlocks& state, std::string_view head, SectionPart part,
                      std::uint64_t lineNumber) {
  return TakeLine(state, head, true, part, lineNumber);
}

bool FinishExportBlocks(ExportBlocks& state, std::uint64_t lineCount) {
  if (state.stopped) return false;
  if (!state.open.empty()) {
    const OpenFrame* top = &state.open.back();
    // A storage area ends with its group: the group is what is open.
    if (top->frame == Frame::StorageArea && state.open.size() >= 2) top = &state.open.end()[-2];
    // A cross-section still open fails the export in the tables' reading.
    for (const OpenFrame& frame : state.open) {
      if (frame.frame == Frame::CrossSection) return false;
    }
    return Recover(state, lineCount,
                   Describe(*top) + " has no " + Closing(*top) + " before the end of the export", 0);
  }
  return true;
}

}  // namespace veltra
