// A chunk of the writing pass: a run of consecutive lines from a source of points (the
// intermediate point file, or an export read by its keywords), in order, and what worker
// threads make of each point line: its numbers, the texts of X, Y and Z, the plan distance from
// the point before it in the chunk, its CSV line and its XYZ line. The Station, and with it the
// whole XYZ line, is known in the chunk from its first section opening on (section_tracker.h);
// before it, the section rule and the Station depend on the lines before the chunk. Those, the
// failure stop and the writing of the lines are left to the pass, which goes through the chunks
// in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "export/condensed_line.h"
#include "export/point_file.h"
#include "tables/table_lines.h"

namespace veltra {

// Chunks large enough that handing one over costs little beside the work on it.
inline constexpr std::size_t kChunkLines = 2048;
inline constexpr std::size_t kChunkTextSize = 60 * 1024;  // textLength holds any line of it
// Room for the table lines of a chunk of ordinary lines; lines beyond it are put together by
// the pass itself.
inline constexpr std::size_t kChunkOutSize = 512 * 1024;

enum class ChunkLineKind : std::uint8_t {
  LabelHeading,    // a marker line of the intermediate file: its text is the label; the names of
                   // its points are the pass's
  SectionHeading,  // a section of an export: its text is its river, reach and label in turn
  PointText,       // a point line of the intermediate file, yet to be read (PrepareChunk)
  SurfaceText,     // a surface point line of an export, yet to be read (PrepareChunk)
  PointRead,       // a point line read already through the channel: its numbers are set
};

inline bool IsHeading(ChunkLineKind kind) {
  return kind == ChunkLineKind::LabelHeading || kind == ChunkLineKind::SectionHeading;
}

// One line of a chunk.
struct ChunkLine {
  PointNumbers numbers;  // a point's numbers
  double distance;       // with hasDistance: the plan distance from the point before in the chunk
  double Station;        // with stationKnown: the point's Station
  // The line's text in the chunk's text: a point line's, or a heading's.
  std::uint32_t textStart;
  std::uint16_t textLength;
  std::uint16_t riverLength, reachLength;  // a section heading: its first two parts
  std::uint16_t csvLabelLength;  // a section heading: its last part, the label as the CSV table
                                 // has it, 0 when that is the label itself
  // For a point with three valid numbers, its lines in the chunk's out from outStart: the CSV
  // line with its line end (csvLength 0: none, the names are too long to put it together in
  // place), then the XYZ line with its line end (xyzLength 0: none, the out is full). With
  // stationKnown the XYZ line stands whole; without, its Station field is left out at
  // xyzStationAt, for the pass to put in.
  std::uint32_t outStart;
  std::uint16_t csvLength, xyzLength, xyzStationAt;
  ChunkLineKind kind;
  bool hasDistance;
  bool stationKnown;
};

// The names that go into the CSV lines of the points under a heading. `CsvLabel` is the label
// as the CSV table has it where that differs from the label in force (a label quoted for the
// CSV table), else empty.
struct ChunkNames {
  std::string_view RiverName, ReachName;
  std::string_view CsvLabel = {};
  std::string_view ReachSeparator = kCsvReachSeparator;  // before the reach in a CSV line
};

// A heading's texts, as a source hands them over and a chunk gives them back. A section
// heading's names go into the CSV table as they are given: a source that quotes them does so
// before; `CsvLabel`, when not empty, is the label as the CSV table has it.
struct HeadingText {
  ChunkLineKind kind = ChunkLineKind::LabelHeading;
  std::string_view RiverName, ReachName;  // a section heading's only
  std::string_view SectionLabel;
  std::string_view CsvLabel = {};
  std::string_view ReachSeparator = kCsvReachSeparator;  // before the reach in a CSV line  // a section heading's only
};

// A cache line of its own: the reader counts the lines of one chunk on while workers and the
// writer go through others.
// Its buffers are left unset, so that only the pages the lines use are ever touched.
struct alignas(64) Chunk {
  std::unique_ptr<ChunkLine[]> lines = std::make_unique_for_overwrite<ChunkLine[]>(kChunkLines);
  std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(kChunkTextSize);
  std::unique_ptr<char[]> out = std::make_unique_for_overwrite<char[]>(kChunkOutSize);
  // The line of the source each line came from, counted from 1, for a source whose failures
  // name their line (set by that source only; unset otherwise).
  std::unique_ptr<std::uint64_t[]> sourceLines =
      std::make_unique_for_overwrite<std::uint64_t[]>(kChunkLines);
  std::size_t lineCount = 0;
  std::size_t textUsed = 0;
  ChunkLine heading;  // the heading in force at the chunk's first line, its texts first in `text`
  std::uint64_t sourcePosition = 0;  // how far the source had read at the chunk's end (bytes)
  bool prepared = false;  // PrepareChunk has been through it (guarded by the workers' lock)

  std::string_view Text(const ChunkLine& line) const {
    return {text.get() + line.textStart, line.textLength};
  }
};

// A heading line's texts (a label heading's names are empty: they are the pass's).
HeadingText HeadingOf(const Chunk& chunk, const ChunkLine& line);

// The names of the points under `heading`: a section heading's own, else the pass's.
inline ChunkNames NamesUnder(const HeadingText& heading, const ChunkNames& passNames) {
  return heading.kind == ChunkLineKind::SectionHeading
             ? ChunkNames{heading.RiverName, heading.ReachName, heading.CsvLabel,
                          // A section's names come quoted where they must be: a reach that
                          // starts with a quote is a quoted field.
                          heading.ReachName.starts_with('"') ? kCsvQuotedReachSeparator
                                                             : kCsvReachSeparator}
             : passNames;
}

// The label of a point's CSV line: the label in force, or the names' own form of it.
inline std::string_view CsvLabelOf(const ChunkNames& names, std::string_view label) {
  return names.CsvLabel.empty() ? label : names.CsvLabel;
}

struct SectionTracker;
// A heading line of the chunk met on the way through it: the names of the points under it into
// `lineNames`, and its label into the section rule.
void TakeHeadingLine(const Chunk& chunk, const ChunkLine& line, const ChunkNames& passNames,
                     ChunkNames& lineNames, SectionTracker& tracker);

// Empties the chunk for the lines that follow, `heading` being in force at the first.
void ClearChunk(Chunk& chunk, const HeadingText& heading);

// Appends a line whose text is copied into the chunk; false (nothing appended) when the chunk
// has no room left for it.
bool AddChunkLine(Chunk& chunk, ChunkLineKind kind, std::string_view text);
// Appends a section heading; false when the chunk has no room left for it.
bool AddSectionHeading(Chunk& chunk, const HeadingText& heading);
// Appends a point line read already.
bool AddReadPoint(Chunk& chunk, const PointNumbers& numbers);

// The most room a heading takes in a chunk's text: a section heading's three values as long as a
// line of an export, its river and reach quoted for the CSV table (at most twice as long, with two
// quotes), its label as it is and quoted; a label heading of the intermediate file takes no more
// than kMaxLabelLength. A source keeps the room of the next heading free.
inline constexpr std::size_t kMaxHeadingText = 7 * kMaxExportLine + 6;

// The work on a chunk that needs no line before it: reads the numbers of every point line yet
// to be read, and for every point with three valid numbers formats X, Y and Z, forms the plan
// distance from the point before it in the chunk, from the chunk's first section opening on the
// Station too (with the pass's roundings, in the order of the lines), and puts its lines
// together, with `names` for the points under a label heading. Stops at the first point whose
// numbers failed, or whose Station is infinite: the pass stops there. With `formatLines` false
// (a pass that writes no table) it reads the numbers and forms the distances and the Station
// alone: no line is put together.
void PrepareChunk(Chunk& chunk, const ChunkNames& names, bool formatLines = true);

}  // namespace veltra
