// The whole export read by its blocks, for the GIS layers: one call per line, in order, and each
// block handed to the caller as a record (export_records.h) when it is complete. Nothing here
// reads a file: the caller gives the lines without their line ends (a CR before the LF already
// dropped), as to the keyword reader of the tables (keyword_export.h), and the storage of a
// record is reused by the next block of its kind, so memory stays bounded by the largest block.
//
// Lines (keyword lines as keyword_line.h gives them; a blank is a byte of code 32 or below):
// - Keywords are compared in upper case with every blank left out, so "BEGINSTREAMNETWORK:",
//   "BEGIN STREAM NETWORK:" and "Begin  Stream Network:" are one. Indentation carries no
//   meaning. A line of blanks only is passed over everywhere, inside a list too.
// - A list keyword (CUT LINE:, SURFACE LINE:, CENTERLINE:, POLYGON:, NVALUES:, WATER SURFACE
//   EXTENTS:, PROFILE NAMES:, ELEVATION-VOLUME:) takes the lines after it, up to the next keyword
//   line, as its items. The lines after any other keyword up to the next keyword line (the items
//   of LEVEE POSITIONS: and of lists the reader does not know) are passed over, and so is every
//   other line that is not a keyword line.
// - Values in a list item or after ENDPOINT:, BANK POSITIONS:, REACH LENGTHS:, WATER ELEVATION:
//   (and the one of US DISTANCE:, TOP WIDTH:, FROM POINT:, TO POINT:, where the ids of ENDPOINT:,
//   FROM POINT: and TO POINT: are whole numbers) are separated by a comma, by blanks or by both. "No value" is an empty piece (between two
//   commas, before the first or after the last), or the word None or NULL in any letter case.
//   Every other value must be a number as the tables read theirs (ReadExportNumber,
//   read_double.h), the double nearest to its text, else it is a fault or a warning (below).
//   Each list item has its count of values: a cut line or polygon
//   vertex X, Y; a centerline vertex X, Y and optionally Z and M; a levee vertex X, Y and
//   optionally Z; a ground point or a structure's surface point X, Y, Z; a water surface extent
//   XL, YL, XR, YR; an NVALUES: or ELEVATION-VOLUME: pair two numbers. The values that are not
//   optional must be numbers, not "no value"; more or fewer values cannot be read.
// - Text values (names, stations, ids, profile names, header values) are taken without the blanks
//   at either end and handed over in UTF-8 (textio/utf8_text.h). The reader streams, so it
//   cannot look at the whole export before its first record: each text is decided on its own, as
//   it is when it is valid UTF-8, else read as Windows-1252. An export in either encoding reads
//   right: a Windows-1252 text of letters with accents is (all but) never valid UTF-8, as every
//   such letter would have to be followed by one of the symbols 0x80 to 0xBF. No text that is
//   invalid UTF-8 reaches a record.
// - A UTF-8 byte-order mark before the first line, and a first line that starts with "#" (a
//   comment), are passed over.
//
// Blocks: BEGIN X: ... END X: groups, holding blocks closed by END:.
// - HEADER (and its SPATIAL EXTENT): every keyword line an entry of the HeaderRecord.
// - STREAM NETWORK: ENDPOINT: lines and REACH: blocks. CROSS-SECTIONS: CROSS-SECTION: blocks,
//   which may also stand outside any group. BOUNDS: PROFILE LIMITS: blocks. STORAGE AREAS: SA ID:
//   blocks, each up to the next SA ID: or END STORAGE AREAS: (the END: in it closes its polygon).
//   LEVEES: LEVEE ID: blocks. INEFFECTIVE AREAS: INEFFECTIVE ID:, BLOCKED OBSTRUCTIONS: BLOCKED
//   ID: blocks. BRIDGES/CULVERTS, INLINE STRUCTURES, LATERAL STRUCTURES: BRIDGE/CULVERT:, INLINE
//   STRUCTURE: and LATERAL STRUCTURE: blocks.
// - A BEGIN X: of a group the reader does not know opens a block that is passed over whole up to
//   its END X:, and is counted (unknownBlocks); inside a cross-section it is counted alone, and
//   the lines after it are the section's, as the tables read them. A keyword a block does not know is passed over.
// - An END: where no block is open, and an END X: of a known group where none is open, are
//   passed over.
//
// The structure of the cross-sections is not decided here: it is the tables' reading of the
// lines (keyword_export.h), which comes with each line as its SectionPart. A cross-section opens
// at the line of SectionPart::Opens and ends at that of Ends, whatever else stands between; its
// STREAM ID:, REACH ID:, STATION: and SURFACE LINE: are the lines of those parts, its ground
// points the lines of SurfacePoint; a keyword of that structure without its part (written
// otherwise than the tables read it, or where they pass it over) is one the block does not know.
// The reader is given only the lines that the tables' reading took, up to its first fault: the
// faults of an export (the sections' structure, its ground points, text that is no single-byte
// text) are all the tables', with their messages, so that one export fails alike whatever its
// outputs, and nothing here fails it. A ground point the reader cannot read is left out (the
// tables fail the export there).
//
// Warnings (`warnings`, in the order of their lines) are everything else that cannot be read,
// each at its line with what was found and what is left for it:
// - a value that is neither a number nor "no value", a list item or keyword value with the wrong
//   count of values or without one it must have, an item line longer than kMaxExportLine: its
//   list is left empty (the attributes of a keyword's values, the geometry of a vertex list: the
//   rest of that list is passed over); a water surface extent alone is left out, keeping its
//   place in the order of the profiles; an ENDPOINT: is left out;
// - a block that opens inside another one that has no END: yet (a REACH: in a REACH:, a
//   CROSS-SECTION: in a levee, a BEGIN X: of a known group in another group), an END X: of a
//   group while a block of it is open, a block still open at the end of the export (but a
//   cross-section, which the tables fail): the open blocks are taken as ended there, their
//   records handed over; a cross-section is never among them;
// - a second value keyword or list in a block (a second CUT LINE:), an END X: of a group that is
//   not open, a BEGIN X: of a known group inside a cross-section, a keyword value longer than
//   kMaxExportLine: the line is passed over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_records.h"
#include "export/keyword_export.h"

namespace veltra {

// Where the records go. take is called with each record as its block ends (the record valid
// until it returns); false from it stops the reading, for a fault of the caller's own. The
// records are the reader's own (ExportBlocks::records), lent to the sink: it may give back the
// room of the lists of the record it was handed (a block of a million vertices, once copied),
// since the reader starts the next block of that kind anew.
struct RecordSink {
  bool (*take)(void* context, RecordKind kind, ExportRecords& records) = nullptr;
  void* context = nullptr;
};

// The warnings an export keeps for its report; beyond them they are only counted.
inline constexpr std::size_t kKeptWarnings = 100;
inline constexpr std::size_t kKeptUnknownBlocks = 10;

namespace export_blocks_detail {

enum class Frame {
  // groups: BEGIN X: ... END X:
  Header,
  SpatialExtent,
  StreamNetwork,
  CrossSections,
  Bounds,
  StorageAreas,
  Levees,
  IneffectiveAreas,
  BlockedObstructions,
  BridgesCulverts,
  InlineStructures,
  LateralStructures,
  Unknown,
  // blocks closed by END:
  Reach,
  CrossSection,
  ProfileLimits,
  StorageArea,
  IneffectiveArea,
  BlockedObstruction,
  Levee,
  Structure,
};

struct OpenFrame {
  Frame frame;
  std::uint64_t line;
  std::string keyword;     // the opening keyword as written, for messages
  std::string name;        // an unknown group's name, in the form keywords are compared in
  std::uint64_t seen = 0;  // the value keywords and lists the block has given
};

enum class List {
  None,        // no list open
  PassedOver,  // the lines after a keyword that takes no list of the reader's
  ProfileNames,
  Centerline,
  CutLine,      // of a cross-section
  SurfaceLine,  // of a cross-section: its ground points
  NValues,
  Extents,       // WATER SURFACE EXTENTS
  FloodPolygon,  // of a PROFILE LIMITS
  StoragePolygon,
  ElevationVolume,
  AreaPolygon,  // of an ineffective area or a blocked obstruction
  LeveeLine,
  StructureCutLine,
  StructureSurface,
};

}  // namespace export_blocks_detail

struct ExportBlocks {
  RecordSink sink;
  ExportRecords records;

  // Where the reading stands.
  bool started = false;                               // the first line has been taken
  std::vector<export_blocks_detail::OpenFrame> open;  // outermost first
  export_blocks_detail::List list = export_blocks_detail::List::None;
  std::string key;          // scratch: the keyword of the line in the form keywords are compared
  std::string listKeyword;  // the PROFILE NAMES: keyword as written, for its names' entries

  bool listLost = false;    // an item of the open list could not be read: the rest is passed over
  bool unnamedProfilesTold = false;  // water elevations under a header with no profile names
  std::string problem;      // scratch: what a list item or value holds that cannot be read

  // The warnings: values that cost an attribute or a geometry, not the export, in the order of
  // their lines; the first kKeptWarnings kept, every one counted.
  std::vector<ExportFault> warnings;
  std::uint64_t warningCount = 0;

  std::array<std::uint64_t, 10> recordCounts{};  // handed over, by RecordKind
  std::uint64_t unknownBlocks = 0;  // BEGIN X: blocks of a group the reader does not know
  // The first kKeptUnknownBlocks of them: the line and the keyword as written ("BEGIN RESULTS").
  std::vector<ExportFault> unknownBlocksSeen;

  bool stopped = false;  // the sink asked to stop
};

// Takes line `lineNumber` (from 1 on, in order), `part` being what the tables' reading made of it
// (KeywordExport::lastPart; SurfacePoint for the points it took as such). True while the reading
// goes on; false once the sink has stopped it.
bool TakeBlockLine(ExportBlocks& state, std::string_view line, SectionPart part,
                   std::uint64_t lineNumber);

// The same for a line whose text is longer than kMaxExportLine: `head` is its condensed form as
// far as CondensedLine keeps it (condensed_line.h). Where its value would be read (a list item, a
// keyword line whose value the block takes) it costs a warning.
bool TakeCutBlockLine(ExportBlocks& state, std::string_view head, SectionPart part,
                      std::uint64_t lineNumber);

// At the end of the data, after `lineCount` lines: true when the reading was not stopped and no
// cross-section is still open (the tables fail that export at its end); a block still open is
// taken as ended here, with a warning at line `lineCount`.
bool FinishExportBlocks(ExportBlocks& state, std::uint64_t lineCount);

}  // namespace veltra
