// A chunk of the writing pass: a run of consecutive lines of the intermediate point file, taken
// from the read buffer in order, and what worker threads make of each point line: its numbers,
// the texts of X, Y and Z, the plan distance from the point before it in the chunk, its CSV line
// and its XYZ line. The Station, and with it the whole XYZ line, is known in the chunk from its
// first section opening on; before it, the section test and the Station depend on the lines
// before the chunk. Those, the failure stop and the writing of the lines are left to the pass,
// which goes through the chunks in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "export/point_file.h"
#include "profile/table_lines.h"

namespace veltra {

// Chunks large enough that handing one over costs little beside the work on it.
inline constexpr std::size_t kChunkLines = 2048;
inline constexpr std::size_t kChunkTextSize = 60 * 1024;  // textLength holds any line of it
// Room for the table lines of a chunk of ordinary lines; lines beyond it are put together by
// the pass itself.
inline constexpr std::size_t kChunkOutSize = 512 * 1024;

enum class ChunkLineKind : std::uint8_t {
  Marker,     // a marker line: its label is the line's text
  PointText,  // a point line whose text is yet to be read: PrepareChunk reads its numbers
  PointRead,  // a point line already read through the channel: its numbers are set
};

// One line of a chunk, in a cache line: the pass goes through them on another thread than the
// one that prepared them.
struct alignas(64) ChunkLine {
  PointNumbers numbers;
  // From the point before it in the chunk, when hasDistance; the Station instead, when
  // stationKnown.
  double distance;
  // The line's text (a label, or a point line) in the chunk's text.
  std::uint32_t textStart;
  std::uint16_t textLength;
  ChunkLineKind kind;
  bool hasDistance;
  // A section opens inside the chunk before or at this point, so its Station does not depend on
  // the lines before the chunk: opensSection tells the section test, `distance` holds the
  // Station, and the XYZ line stands whole, Station and line end included, as the part before
  // the Station field (xyzTailLength 0).
  bool stationKnown;
  bool opensSection;
  // For a point with three valid numbers, its lines in the chunk's out: the CSV line with its
  // line end (none, csvLength 0, when the names are too long to put it together in place), then
  // the XYZ line before and after its Station field, the line end in the part after it (none,
  // xyzHeadLength 0, when the out is full).
  std::uint32_t outStart;
  std::uint16_t csvLength, xyzHeadLength, xyzTailLength;
};

// The names that go into every CSV line.
struct ChunkNames {
  std::string_view RiverName, ReachName;
};

// A cache line of its own: the reader counts the lines of one chunk on while workers and the
// writer go through others.
// Its buffers are left unset, so that only the pages the lines use are ever touched.
struct alignas(64) Chunk {
  std::unique_ptr<ChunkLine[]> lines = std::make_unique_for_overwrite<ChunkLine[]>(kChunkLines);
  std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(kChunkTextSize);
  std::unique_ptr<char[]> out = std::make_unique_for_overwrite<char[]>(kChunkOutSize);
  std::size_t lineCount = 0;
  std::size_t textUsed = 0;
  std::uint32_t labelLength = 0;  // the SectionLabel at the chunk's first line, first in `text`
  bool prepared = false;  // PrepareChunk has been through it (guarded by the workers' lock)

  std::string_view Text(const ChunkLine& line) const {
    return {text.get() + line.textStart, line.textLength};
  }
};

// Empties the chunk for the lines that follow, `SectionLabel` being current at the first.
void ClearChunk(Chunk& chunk, std::string_view SectionLabel);

// Appends a line whose text is copied into the chunk; false (nothing appended) when the chunk
// has no room left for it.
bool AddChunkLine(Chunk& chunk, ChunkLineKind kind, std::string_view text);
// Appends a point line read already.
bool AddReadPoint(Chunk& chunk, const PointNumbers& numbers);

// The work on a chunk that needs no line before it: reads the numbers of every PointText line,
// and for every point with three valid numbers formats X, Y and Z, forms the plan distance from
// the point before it in the chunk, from the chunk's first section opening on the section test
// and the Station too (with the pass's roundings, in the order of the lines), and puts its lines
// together. Stops at the first point whose numbers failed, or whose Station is infinite: the pass
// stops there.
void PrepareChunk(Chunk& chunk, const ChunkNames& names);

}  // namespace veltra
