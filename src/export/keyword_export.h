// The structure of an export as the field writes it, read by its keywords: one call per line
// finds the cross-sections, their headings and the lines of their surface lines, and counts what
// the summary of a run reports. Nothing here reads a file or parses a point: the caller gives
// the lines in their order and parses each surface point with ParseSurfacePoint.
//
// The rules (keyword lines as keyword_line.h gives them):
// - A section runs from a CROSS-SECTION: line to the next END: line. Its STREAM ID:, REACH ID:
//   and STATION: lines give its heading; each must stand once in it, with a value of 1 byte up
//   to what a line holds (kept as written, but for the blanks at either end), before its
//   SURFACE LINE:.
// - The lines after a section's SURFACE LINE: line, up to the next keyword line, are its
//   surface points. A section holds at most one SURFACE LINE:.
// - Empty lines and lines of blanks only are passed over everywhere, also inside a list.
// - A line is read whole up to kMaxExportLine bytes of text (condensed_line.h: the blanks at
//   either end and those after a keyword's colon carry no meaning); a surface point line with a
//   longer text fails the export, and a longer keyword line's value is too long for a heading
//   value and for a count. Any other line is passed over whatever its length.
// - Everything else is passed over: header labels, the stream network, the other lists of a
//   section (CUT LINE:, BANK POSITIONS:, ...) whatever they hold, and the blocks outside the
//   sections (structures), whose SURFACE LINE: lists are counted but are no sections. An END:
//   outside a section ends some other block and is passed over too.
// - A UTF-8 byte-order mark at the start of the first line is passed over. A UTF-16 byte-order
//   mark there fails the export, and so does a NUL byte in any line, which no single-byte text
//   holds. (The line reader, keyword_reader.h, looks at the first bytes of a file for what else
//   it may be before its first line.)
// - At the end, a section still open, an export without a section and one whose sections hold
//   no surface point fail it; the one whose sections hold cut lines but no surface line is told
//   what to export instead.
// The first fault found fails the export; after it every line is Failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "export/condensed_line.h"
#include "export/keyword_line.h"
#include "textio/text_field.h"

namespace veltra {

// A STREAM ID, REACH ID or STATION value: as long as the text of a line may be.
using HeadingValue = TextField<kMaxExportLine>;

struct SectionHeading {
  HeadingValue river;    // STREAM ID
  HeadingValue reach;    // REACH ID
  HeadingValue station;  // STATION, as written ("4.87", ".3*")
};

// The bytes of a section heading's three values, the room it takes in a chunk of lines.
inline std::size_t HeadingSize(const SectionHeading& heading) {
  return heading.river.length + heading.reach.length + heading.station.length;
}

// The faults of text that is no single-byte text, which the export's first line or any line
// may show.
inline constexpr std::string_view kUtf16MarkFault =
    "the export is UTF-16 text (it starts with a UTF-16 byte-order mark): save it as ANSI or "
    "UTF-8 text";
inline constexpr std::string_view kNulByteFault =
    "a NUL byte in the line, which no text export holds: export it again as text (ANSI or "
    "UTF-8)";

enum class ExportLineRole {
  PassedOver,    // nothing for the tables
  SurfaceOpens,  // a section's SURFACE LINE: line; its heading is complete in the state
  SurfacePoint,  // a line of that surface line's list: the caller parses it
  Failed,        // the export has failed, at this line or before
};

// What a line is to the structure of the cross-sections, as TakeExportLine decided it: the one
// reading of that structure, which the reading of the blocks for the layers (export_blocks.h)
// takes with each line instead of deciding it again.
enum class SectionPart : std::uint8_t {
  None,          // no part of a section's structure: outside a section, or a line inside one
                 // that gives none of the below (another keyword, another list's items)
  Opens,         // its CROSS-SECTION: line
  River,         // its STREAM ID:, REACH ID:, STATION: line, the value taken
  Reach,
  Station,
  SurfaceOpens,  // its SURFACE LINE: line
  SurfacePoint,  // a line of that list
  Ends,          // its END: line
};

// A line number and a message in the form of a compiler message (lower case first, no full
// stop). A fault found at the end of the data carries the count of lines (0 for an empty export).
struct ExportFault {
  std::uint64_t line = 0;
  std::string message;
};

// The blocks outside the cross-sections whose SURFACE LINE: lists the summary names by kind:
// each kind opened by its block keyword (BRIDGE/CULVERT:, INLINE STRUCTURE:, LATERAL STRUCTURE:,
// LEVEE: or LEVEE ID:) or the BEGIN line of its group, up to the next group; Other for any other block.
enum class StructureBlockKind : std::uint8_t {
  Other,
  BridgeCulvert,
  InlineStructure,
  LateralStructure,
  Levee,
};
inline constexpr std::size_t kStructureBlockKinds = 5;

// The groups of an export's blocks (BEGIN ...: lines outside the sections), one bit each in
// KeywordExport::blocksSeen, so that an export without cross-sections can say what it holds.
enum ExportBlock : std::uint32_t {
  kHeaderBlock = 1u << 0,                // BEGIN HEADER:
  kStreamNetworkBlock = 1u << 1,         // BEGIN STREAM NETWORK: (also BEGINSTREAMNETWORK:)
  kCrossSectionsBlock = 1u << 2,         // BEGIN CROSS-SECTIONS:
  kBoundsBlock = 1u << 3,                // BEGIN BOUNDS:
  kStorageAreasBlock = 1u << 4,          // BEGIN STORAGE AREAS:
  kLeveesBlock = 1u << 5,                // BEGIN LEVEES:
  kIneffectiveAreasBlock = 1u << 6,      // BEGIN INEFFECTIVE AREAS:
  kBlockedObstructionsBlock = 1u << 7,   // BEGIN BLOCKED OBSTRUCTIONS:
  kBridgesBlock = 1u << 8,               // BEGIN BRIDGES/CULVERTS:
  kInlineStructuresBlock = 1u << 9,      // BEGIN INLINE STRUCTURES:
  kLateralStructuresBlock = 1u << 10,    // BEGIN LATERAL STRUCTURES:
};

// The group bit of a keyword as ParseKeywordLine gives it ("BEGIN HEADER" gives kHeaderBlock),
// 0 for any other keyword.
std::uint32_t ExportBlockOf(std::string_view keyword);

struct KeywordExport {
  // Where the reading stands.
  bool started = false;             // the first line has been taken
  bool inSection = false;           // after a CROSS-SECTION: line, before its END:
  bool inSurfaceLine = false;       // in the open section's surface-line list
  std::uint64_t sectionLine = 0;    // the open (or last) section's CROSS-SECTION: line
  std::uint64_t surfaceLine = 0;    // its SURFACE LINE: line, 0 while it has none
  std::uint64_t sectionPoints = 0;  // the points of its surface line so far
  // The open section's heading, complete from its SurfaceOpens on; an empty field has not been
  // given yet. Reset at the next CROSS-SECTION: line.
  SectionHeading heading;

  // What the summary reports; a section is counted at its END:.
  std::uint64_t sectionsWithPoints = 0;
  std::uint64_t sectionsWithEmptySurfaceLine = 0;  // a SURFACE LINE: with no point after it
  std::uint64_t sectionsWithoutSurfaceLine = 0;
  std::uint64_t surfacePoints = 0;          // SurfacePoint lines, as they come
  std::uint64_t cutLines = 0;               // CUT LINE: lines inside sections
  std::uint64_t structureSurfaceLines = 0;  // SURFACE LINE: lines outside the sections
  // Those by the kind of block they stand in, indexed by StructureBlockKind.
  std::uint64_t structureSurfaceLinesByKind[kStructureBlockKinds] = {};
  StructureBlockKind structureKind = StructureBlockKind::Other;  // of the block outside the sections
  std::uint32_t blocksSeen = 0;                        // ExportBlock bits of the groups met
  std::uint64_t firstSectionLine = 0;       // 0 while there is none
  // The value of the first NUMBER OF CROSS-SECTIONS: line, often not the count the export holds.
  bool declaredCountGiven = false;
  bool declaredCountValid = false;  // a whole number of 1 to 18 digits
  std::int64_t DeclaredSectionCount = 0;

  std::uint64_t declaredCountLine = 0;  // the line of that NUMBER OF CROSS-SECTIONS:

  // The part of the last line taken (SectionPart::None for a Failed one); a point taken by
  // TakeSurfacePoint leaves it as it was: its part is SurfacePoint.
  SectionPart lastPart = SectionPart::None;

  bool failed = false;
  ExportFault fault;
  // The fault is one of the end of an export that holds no ground points: no cross-section, or
  // none with a point in its surface line. Outputs other than the tables may still be written.
  bool noGroundPoints = false;
};

// Takes line `lineNumber` (from 1 on, in order) without its line end, a CR before the LF already
// dropped. The line is not kept: only the three heading values are copied.
ExportLineRole TakeExportLine(KeywordExport& state, std::string_view line,
                              std::uint64_t lineNumber);

// The same for a line whose text is longer than kMaxExportLine: `head` is its condensed form as
// far as CondensedLine keeps it (condensed_line.h).
ExportLineRole TakeCutExportLine(KeywordExport& state, std::string_view head,
                                 std::uint64_t lineNumber);

// What TakeExportLine does with a line of at most kMaxExportLine bytes, when it is a point of the
// open section's surface line (inside the list, after its blanks neither a letter nor the end of
// the line, no NUL byte): it
// is counted, as TakeExportLine counts it, and true comes back where TakeExportLine would have
// given SurfacePoint. Any other line is left to TakeExportLine: false, nothing changed. Inline,
// because nearly every line of an export is such a point.
inline bool TakeSurfacePoint(KeywordExport& state, std::string_view line) {
  if (!state.inSurfaceLine || state.failed) return false;
  const std::size_t first = FirstNonBlank(line);
  if (first == line.size() || IsAsciiLetter(line[first])) return false;
  if (std::memchr(line.data(), 0, line.size()) != nullptr) return false;
  ++state.sectionPoints;
  ++state.surfacePoints;
  return true;
}

// At the end of the data, after `lineCount` lines: true when the export holds a section with
// surface points and no fault; otherwise false, with the fault (the first one) in the state.
bool FinishExport(KeywordExport& state, std::uint64_t lineCount);

}  // namespace veltra
