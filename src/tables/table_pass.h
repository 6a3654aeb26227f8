// The table writer of the writing pass: the point chunks of a source become the lines of the CSV
// table and the XYZ table, the two headers first.
//
// A reader thread fills chunks from the source, ahead of what is written, and hands them to
// worker threads (point_chunk.h), which read the numbers, format them, form the distances (and,
// for the sections that open inside a chunk, the Station) and put the table lines together. The
// pass's own thread takes the chunks back in the order of the source and goes through their
// lines one by one as a single-threaded pass would: the section rule and the Station where the
// workers could not know them, and every table line written with its check after it. So the
// tables, and what a failure stop leaves of them, are the same bytes whatever the number of
// threads. On one thread it does the same one chunk at a time.
#pragma once

#include <cstdint>

#include "tables/point_chunk.h"
#include "textio/failure.h"
#include "textio/write_channel.h"

namespace veltra {

// Where the chunks come from. `fill`, called on the reader thread, empties the chunk
// (ClearChunk, with the heading in force) and appends the lines that follow, as many as it
// holds; it returns false when no line follows them: the source has ended, or has failed and
// recorded its failure in the record that the pass was given with it (which nothing else
// touches until the pass ends). A source for a pass that reports its progress sets the chunk's
// sourcePosition. It must not throw.
struct ChunkSource {
  bool (*fill)(void* context, Chunk& chunk);
  void* context;
};

struct TablePass {
  WriteChannel& csv;
  WriteChannel& xyz;
  Failure& failure;  // the record of both table channels, tested by every check
  ChunkNames names;  // the names of the points under a label heading
  int threads;       // the threads of the pass, this one included: with 1 no thread is started
  // When set, called on the pass's own thread after the lines of each chunk are written, with
  // the chunk's sourcePosition.
  void (*progress)(void* context, std::uint64_t sourcePosition) = nullptr;
  void* progressContext = nullptr;
  // False where no table is written (channels never opened): the lines are read and checked,
  // every failure at its line as when they are written (the numbers of every point, the section
  // rule and the Station), but neither formatted nor written, the headers neither.
  bool writeLines = true;
};

// Writes both headers, then every line the source gives; `sourceFailure` is the source's own
// record. A failure of the source stops the pass once every line before it has been written. A
// failed check stops the pass (through the failure stop).
void WriteTables(const TablePass& pass, ChunkSource source, Failure& sourceFailure);

}  // namespace veltra
