#include "export/keyword_export.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "export/keyword_line.h"
#include "textio/counted_noun.h"

namespace veltra {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

ExportLineRole Fail(KeywordExport& state, std::uint64_t line, std::string message) {
  state.failed = true;
  state.fault = {line, std::move(message)};
  return ExportLineRole::Failed;
}

std::string OpenSection(const KeywordExport& state) {
  return "the cross-section opened at line " + std::to_string(state.sectionLine);
}

// "no STREAM ID: and no STATION:": the heading values the open section has not given.
std::string MissingHeading(const SectionHeading& heading) {
  std::string missing;
  const auto add = [&missing](const auto& field, const char* keyword) {
    if (field.length != 0) return;
    missing += missing.empty() ? "no " : " and no ";
    missing += keyword;
  };
  add(heading.river, "STREAM ID:");
  add(heading.reach, "REACH ID:");
  add(heading.station, "STATION:");
  return missing;
}

bool HeadingComplete(const SectionHeading& heading) {
  return heading.river.length != 0 && heading.reach.length != 0 && heading.station.length != 0;
}

// A STREAM ID:, REACH ID: or STATION: line of the open section; `cut` when the value goes on past
// what the line's text kept of it.
ExportLineRole TakeHeadingValue(KeywordExport& state, HeadingValue& field,
                                const char* keyword, std::string_view value, bool cut,
                                std::uint64_t lineNumber) {
  if (state.surfaceLine != 0) {
    return Fail(state, lineNumber,
                std::string(keyword) + " after the SURFACE LINE: of " + OpenSection(state) +
                    " (line " + std::to_string(state.surfaceLine) +
                    "): the heading comes before the surface line");
  }
  if (field.length != 0)
    return Fail(state, lineNumber, std::string("second ") + keyword + " in " + OpenSection(state));
  if (value.empty()) return Fail(state, lineNumber, std::string(keyword) + " without a value");
  if (cut) {
    return Fail(state, lineNumber,
                std::string(keyword) + " on a line of more than " +
                    std::to_string(kMaxExportLine) +
                    " characters, longer than the reader takes: shorten the value");
  }
  SetText(field, value);
  state.lastPart = &field == &state.heading.river   ? SectionPart::River
                   : &field == &state.heading.reach ? SectionPart::Reach
                                                    : SectionPart::Station;
  return ExportLineRole::PassedOver;
}

// The first NUMBER OF CROSS-SECTIONS: value: a whole number of 1 to 18 digits (below 10^18, so
// it cannot overflow), nothing else; a value cut with its line is longer.
void TakeDeclaredCount(KeywordExport& state, std::string_view value, bool cut,
                       std::uint64_t lineNumber) {
  if (state.declaredCountGiven) return;
  state.declaredCountGiven = true;
  state.declaredCountLine = lineNumber;
  if (cut || value.empty() || value.size() > 18) return;
  std::int64_t count = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return;
    count = count * 10 + (c - '0');
  }
  state.declaredCountValid = true;
  state.DeclaredSectionCount = count;
}

// IsKeyword, called only for a keyword that starts with the letter of `name`: every keyword line
// is compared with several names, and nearly every comparison fails at that first letter. A
// keyword starts with an ASCII letter (ParseKeywordLine), whose upper case is its value with
// bit 5 cleared.
inline bool Is(std::string_view keyword, std::string_view name) {
  return (keyword[0] & ~0x20) == name[0] && IsKeyword(keyword, name);
}

// The keyword with its blanks dropped and its letters in upper case, as far as `room` bytes go:
// "BEGINSTREAMNETWORK" and "BEGIN STREAM NETWORK" give one text.
std::string_view Squeezed(std::string_view keyword, char* room, std::size_t size) {
  std::size_t length = 0;
  for (const char c : keyword) {
    if (IsBlank(c)) continue;
    if (length == size) return {};
    room[length++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return {room, length};
}

struct BlockName {
  std::string_view squeezed;
  std::uint32_t block;
  StructureBlockKind kind;  // of the surface lines in it
};
constexpr BlockName kBlockNames[] = {
    {"BEGINHEADER", kHeaderBlock, StructureBlockKind::Other},
    {"BEGINSTREAMNETWORK", kStreamNetworkBlock, StructureBlockKind::Other},
    {"BEGINCROSS-SECTIONS", kCrossSectionsBlock, StructureBlockKind::Other},
    {"BEGINBOUNDS", kBoundsBlock, StructureBlockKind::Other},
    {"BEGINSTORAGEAREAS", kStorageAreasBlock, StructureBlockKind::Other},
    {"BEGINLEVEES", kLeveesBlock, StructureBlockKind::Levee},
    {"BEGININEFFECTIVEAREAS", kIneffectiveAreasBlock, StructureBlockKind::Other},
    {"BEGINBLOCKEDOBSTRUCTIONS", kBlockedObstructionsBlock, StructureBlockKind::Other},
    {"BEGINBRIDGES/CULVERTS", kBridgesBlock, StructureBlockKind::BridgeCulvert},
    {"BEGININLINESTRUCTURES", kInlineStructuresBlock, StructureBlockKind::InlineStructure},
    {"BEGINLATERALSTRUCTURES", kLateralStructuresBlock, StructureBlockKind::LateralStructure},
};

// A keyword line outside the sections: the group it begins or ends, the structure it opens.
void TakeBlockKeyword(KeywordExport& state, std::string_view keyword) {
  if (Is(keyword, "BRIDGE/CULVERT")) {
    state.structureKind = StructureBlockKind::BridgeCulvert;
  } else if (Is(keyword, "INLINE STRUCTURE")) {
    state.structureKind = StructureBlockKind::InlineStructure;
  } else if (Is(keyword, "LATERAL STRUCTURE")) {
    state.structureKind = StructureBlockKind::LateralStructure;
  } else if (Is(keyword, "LEVEE") || Is(keyword, "LEVEE ID")) {
    state.structureKind = StructureBlockKind::Levee;
  } else if ((keyword[0] & ~0x20) == 'B' || (keyword[0] & ~0x20) == 'E') {
    char room[32];
    const std::string_view squeezed = Squeezed(keyword, room, sizeof room);
    if (squeezed.starts_with("BEGIN")) {
      state.structureKind = StructureBlockKind::Other;
      for (const BlockName& name : kBlockNames) {
        if (name.squeezed != squeezed) continue;
        state.blocksSeen |= name.block;
        state.structureKind = name.kind;
      }
    } else if (squeezed.starts_with("END") && squeezed != "END") {
      state.structureKind = StructureBlockKind::Other;  // a group ends; a block's own END: does not
    }
  }
}

// "a header, a stream network and storage areas": the groups of `blocks`, or empty.
std::string BlocksHeld(std::uint32_t blocks) {
  constexpr std::pair<std::uint32_t, const char*> kNames[] = {
      {kHeaderBlock, "a header"},
      {kStreamNetworkBlock, "a stream network"},
      {kCrossSectionsBlock, "an empty list of cross-sections"},
      {kBoundsBlock, "flood bounds"},
      {kStorageAreasBlock, "storage areas"},
      {kLeveesBlock, "levees"},
      {kIneffectiveAreasBlock, "ineffective areas"},
      {kBlockedObstructionsBlock, "blocked obstructions"},
      {kBridgesBlock, "bridges and culverts"},
      {kInlineStructuresBlock, "inline structures"},
      {kLateralStructuresBlock, "lateral structures"},
  };
  std::vector<const char*> held;
  for (const auto& [block, name] : kNames)
    if ((blocks & block) != 0) held.push_back(name);
  std::string text;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (i != 0) text += i + 1 == held.size() ? " and " : ", ";
    text += held[i];
  }
  return text;
}

// A keyword line inside a section: its END:, its heading, its SURFACE LINE: or something else.
ExportLineRole TakeSectionKeyword(KeywordExport& state, const KeywordLine& keywordLine, bool cut,
                                  std::uint64_t lineNumber) {
  const std::string_view keyword = keywordLine.keyword;
  if (Is(keyword, "END")) {
    if (!HeadingComplete(state.heading)) {
      return Fail(
          state, lineNumber,
          OpenSection(state) + " has " + MissingHeading(state.heading) + " before its END:");
    }
    if (state.surfaceLine == 0) {
      ++state.sectionsWithoutSurfaceLine;
    } else if (state.sectionPoints == 0) {
      ++state.sectionsWithEmptySurfaceLine;
    } else {
      ++state.sectionsWithPoints;
    }
    state.inSection = false;
    state.lastPart = SectionPart::Ends;
    return ExportLineRole::PassedOver;
  }
  if (Is(keyword, "SURFACE LINE")) {
    if (state.surfaceLine != 0) {
      return Fail(state, lineNumber,
                  "second SURFACE LINE: in " + OpenSection(state) + " (the first at line " +
                      std::to_string(state.surfaceLine) + ")");
    }
    if (!HeadingComplete(state.heading)) {
      return Fail(state, lineNumber,
                  OpenSection(state) + " has " + MissingHeading(state.heading) +
                      " before its SURFACE LINE:");
    }
    state.surfaceLine = lineNumber;
    state.inSurfaceLine = true;
    state.lastPart = SectionPart::SurfaceOpens;
    return ExportLineRole::SurfaceOpens;
  }
  SectionHeading& heading = state.heading;
  const std::string_view value = keywordLine.value;
  if (Is(keyword, "STREAM ID"))
    return TakeHeadingValue(state, heading.river, "STREAM ID:", value, cut, lineNumber);
  if (Is(keyword, "REACH ID"))
    return TakeHeadingValue(state, heading.reach, "REACH ID:", value, cut, lineNumber);
  if (Is(keyword, "STATION"))
    return TakeHeadingValue(state, heading.station, "STATION:", value, cut, lineNumber);
  if (Is(keyword, "CUT LINE")) ++state.cutLines;
  return ExportLineRole::PassedOver;
}

// TakeExportLine and TakeCutExportLine: `cut` when `line` is the first part of a longer text.
ExportLineRole TakeLine(KeywordExport& state, std::string_view line, bool cut,
                        std::uint64_t lineNumber) {
  state.lastPart = SectionPart::None;
  if (state.failed) return ExportLineRole::Failed;
  if (!state.started) {
    state.started = true;
    if (line.starts_with(kUtf16LittleEndianMark) || line.starts_with(kUtf16BigEndianMark)) {
      return Fail(state, lineNumber, std::string(kUtf16MarkFault));
    }
    if (line.starts_with(kUtf8Mark)) line.remove_prefix(kUtf8Mark.size());
  }
  // No text of a single-byte code page holds a NUL byte.
  if (!line.empty() && std::memchr(line.data(), 0, line.size()) != nullptr)
    return Fail(state, lineNumber, std::string(kNulByteFault));

  // Nearly every line of an export is a surface point, which after its blanks starts with a
  // digit, a sign or a point where a keyword line starts with a letter: it is told apart here
  // at its first byte, without ParseKeywordLine. A line of blanks only is passed over
  // everywhere, also inside a list.
  const std::size_t first = FirstNonBlank(line);
  if (first == line.size()) return ExportLineRole::PassedOver;
  KeywordLine keywordLine;
  if (!IsAsciiLetter(line[first]) || !ParseKeywordLine(line, keywordLine)) {
    if (!state.inSurfaceLine) return ExportLineRole::PassedOver;
    if (cut) {
      return Fail(state, lineNumber,
                  "expected a surface point line, found a line of more than " +
                      std::to_string(kMaxExportLine) + " characters");
    }
    ++state.sectionPoints;
    ++state.surfacePoints;
    state.lastPart = SectionPart::SurfacePoint;
    return ExportLineRole::SurfacePoint;
  }

  // Any keyword line ends a list.
  state.inSurfaceLine = false;
  const std::string_view keyword = keywordLine.keyword;
  if (Is(keyword, "CROSS-SECTION")) {
    if (state.inSection) {
      return Fail(state, lineNumber,
                  "CROSS-SECTION: inside " + OpenSection(state) + ", which has no END:");
    }
    state.inSection = true;
    state.sectionLine = lineNumber;
    state.surfaceLine = 0;
    state.sectionPoints = 0;
    state.heading = SectionHeading{};
    if (state.firstSectionLine == 0) state.firstSectionLine = lineNumber;
    state.lastPart = SectionPart::Opens;
    return ExportLineRole::PassedOver;
  }
  if (state.inSection) return TakeSectionKeyword(state, keywordLine, cut, lineNumber);
  if (Is(keyword, "NUMBER OF CROSS-SECTIONS")) {
    TakeDeclaredCount(state, keywordLine.value, cut, lineNumber);
  } else if (Is(keyword, "SURFACE LINE")) {
    ++state.structureSurfaceLines;  // a structure's own ground line: no section
    ++state.structureSurfaceLinesByKind[static_cast<std::size_t>(state.structureKind)];
  } else {
    TakeBlockKeyword(state, keyword);
  }
  return ExportLineRole::PassedOver;
}

}  // namespace

std::uint32_t ExportBlockOf(std::string_view keyword) {
  if (keyword.empty()) return 0;
  char room[32];
  const std::string_view squeezed = Squeezed(keyword, room, sizeof room);
  for (const BlockName& name : kBlockNames)
    if (name.squeezed == squeezed) return name.block;
  return 0;
}

ExportLineRole TakeExportLine(KeywordExport& state, std::string_view line,
                              std::uint64_t lineNumber) {
  return TakeLine(state, line, false, lineNumber);
}

ExportLineRole TakeCutExportLine(KeywordExport& state, std::string_view head,
                                 std::uint64_t lineNumber) {
  return TakeLine(state, head, true, lineNumber);
}

bool FinishExport(KeywordExport& state, std::uint64_t lineCount) {
  if (state.failed) return false;
  if (state.inSection) {
    Fail(state, lineCount, OpenSection(state) + " has no END: before the end of the export");
    return false;
  }
  if (state.firstSectionLine == 0 || state.sectionsWithPoints == 0) state.noGroundPoints = true;
  if (state.firstSectionLine == 0) {
    if (lineCount == 0) {
      Fail(state, lineCount, "the export is empty");
      return false;
    }
    // What it holds instead tells the user which export this is and what to export instead.
    std::string message = "the export holds no cross-section: no CROSS-SECTION: line in its " +
                          CountedNoun(lineCount, "line", "lines");
    if (state.declaredCountValid) {
      message += ", where its header declares " + std::to_string(state.DeclaredSectionCount);
    }
    if (const std::string held = BlocksHeld(state.blocksSeen); !held.empty()) {
      message += "; it holds " + held + ": export it again with its cross-sections";
    } else if (!state.declaredCountGiven) {
      // Not a keyword of an export in it: some other text file, given by its name.
      message += ", nor any other block of an export: give the cross-section export itself";
    }
    Fail(state, lineCount, message);
    return false;
  }
  if (state.sectionsWithPoints == 0) {
    const std::uint64_t sections =
        state.sectionsWithEmptySurfaceLine + state.sectionsWithoutSurfaceLine;
    if (state.cutLines != 0 && state.sectionsWithEmptySurfaceLine == 0) {
      Fail(state, lineCount,
           "the cross-sections hold cut lines only (plan lines, no ground points): export the "
           "cross-sections with their surface lines");
    } else {
      Fail(state, lineCount,
           sections == 1 ? std::string("the one cross-section holds no surface point")
                         : "none of the " + std::to_string(sections) +
                               " cross-sections holds a surface point");
    }
    return false;
  }
  return true;
}

}  // namespace veltra
