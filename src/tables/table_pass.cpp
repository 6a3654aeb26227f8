#include "tables/table_pass.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>

#include "export/surface_point.h"
#include "number/extended_precision.h"
#include "number/planar_distance.h"
#include "tables/chunk_workers.h"
#include "tables/section_tracker.h"
#include "tables/table_lines.h"
#include "textio/check_io.h"

namespace veltra {

namespace {

// What one point line passes to the next on the writing thread: the section rule and the
// Station. (The names in force are the chunk's own: those of its heading at its first line,
// then of its heading lines.)
struct WriterState {
  SectionTracker tracker;
  double previousX = 0, previousY = 0;
  double Station = 0;
};

// The failure of a point whose numbers could not be read.
void RecordPointFailure(Failure& failure, const Chunk& chunk, std::size_t index) {
  const ChunkLine& line = chunk.lines[index];
  if (line.kind == ChunkLineKind::SurfaceText) {
    // A point of an export names its line and what is wrong with it.
    RecordFormatFailure(failure, chunk.sourceLines[index],
                        DescribeBadSurfacePoint(chunk.Text(line)));
  } else if (line.numbers.status == RealStatus::Invalid) {
    RecordInvalidNumber(failure);
  } else if (line.numbers.status == RealStatus::Overflow) {
    RecordOverflow(failure);
  }
}

// A Station beyond the range of a double at the point of line `index`: a point of an export
// names its line; one of the intermediate file is the converter's floating-point overflow.
void RecordStationOverflow(Failure& failure, const Chunk& chunk, std::size_t index) {
  if (chunk.lines[index].kind == ChunkLineKind::SurfaceText) {
    RecordFormatFailure(failure, chunk.sourceLines[index],
                        "a Station beyond the range of a double at this point: check the surface "
                        "points of its section");
  } else {
    RecordOverflow(failure);
  }
}

// The lines of a prepared chunk into the tables, in order, each followed by its check.
void WriteChunk(const TablePass& pass, const Chunk& chunk, WriterState& state) {
  WriteChannel& csv = pass.csv;
  WriteChannel& xyz = pass.xyz;
  const char* const out = chunk.out.get();
  ChunkNames names = NamesUnder(HeadingOf(chunk, chunk.heading), pass.names);
  for (std::size_t i = 0; i < chunk.lineCount; ++i) {
    const ChunkLine& line = chunk.lines[i];
    if (IsHeading(line.kind)) {
      TakeHeadingLine(chunk, line, pass.names, names, state.tracker);
      continue;
    }
    if (line.numbers.status != RealStatus::Ok) RecordPointFailure(pass.failure, chunk, i);
    CheckIo(pass.failure);
    if (line.numbers.count == 0) continue;  // a line without numbers is no point

    // The lines as the workers put them together; the pass puts together those they left.
    const double X = line.numbers.XYZ[0], Y = line.numbers.XYZ[1];
    const std::string_view label = state.tracker.label.View();
    const char* const lines = out + line.outStart;
    const bool write = pass.writeLines;
    PointTexts texts;
    if (write && (line.csvLength == 0 || line.xyzLength == 0))
      FormatPoint(texts, X, Y, line.numbers.XYZ[2]);
    if (write && line.csvLength > 0) {
      WriteText(csv, std::string_view(lines, line.csvLength));
    } else if (write) {
      WriteCsvPoint(csv, names.RiverName, names.ReachName, CsvLabelOf(names, label), texts,
                    names.ReachSeparator);
      EndLine(csv);
    }
    CheckIo(pass.failure);

    // The section rule at every point; the Station as the workers found it where they knew it.
    const bool opens = TakePoint(state.tracker) == SectionOpening::Opens;
    if (line.stationKnown) {
      state.Station = line.Station;
    } else if (opens) {
      state.Station = 0;
    } else {
      const double distance = line.hasDistance
                                  ? line.distance
                                  : PlanarDistance(X, Y, state.previousX, state.previousY);
      state.Station = AdvanceStation(state.Station, distance);
      if (std::isinf(state.Station)) RecordStationOverflow(pass.failure, chunk, i);
    }
    state.previousX = X;
    state.previousY = Y;
    CheckIo(pass.failure);

    if (!write) continue;  // checked: nothing to write
    const char* const xyzLine = lines + line.csvLength;
    if (line.stationKnown) {
      WriteText(xyz, std::string_view(xyzLine, line.xyzLength));
    } else if (line.xyzLength > 0) {
      WriteXyzPoint(xyz, std::string_view(xyzLine, line.xyzStationAt),
                    std::string_view(xyzLine + line.xyzStationAt,
                                     line.xyzLength - line.xyzStationAt),
                    state.Station);
    } else {
      WriteXyzPoint(xyz, label, texts, state.Station);
      EndLine(xyz);
    }
    CheckIo(pass.failure);
  }
  if (pass.progress != nullptr) pass.progress(pass.progressContext, chunk.sourcePosition);
}

// The reader of the pass, on a thread of its own: the source into chunks.
void ReadChunks(ChunkSource source, ChunkRing& ring) {
  SetExtendedPrecision();  // a source may read numbers
  for (bool more = true; more;) {
    Chunk* const chunk = ChunkToFill(ring);
    if (chunk == nullptr) return;
    more = source.fill(source.context, *chunk);
    HandOverFilled(ring, !more);
  }
}

// The threads of the pass, ended when the pass ends, however it ends (a failure stop that
// throws, as a batch program's does, too).
struct PassThreads {
  ChunkRing& ring;
  std::thread& reader;
  ~PassThreads() {
    StopRing(ring);
    if (reader.joinable()) reader.join();
  }
};

// The pass on a reader, workers and this thread as the writer, with a chunk for each and some
// over, so that every hand finds work while the others go on. False, with nothing read, when the
// system gives no thread for the reader.
bool WriteOnThreads(const TablePass& pass, ChunkSource source, WriterState& state) {
  ChunkRing ring;
  StartRing(ring, static_cast<std::size_t>(pass.threads) + 4, std::max(1, pass.threads - 2),
            pass.names, pass.writeLines);
  std::thread reader;
  try {
    reader = std::thread(ReadChunks, source, std::ref(ring));
  } catch (const std::system_error&) {
    StopRing(ring);
    return false;
  }
  const PassThreads threadsOfThePass{ring, reader};
  while (const Chunk* chunk = ChunkToWrite(ring)) {
    WriteChunk(pass, *chunk, state);
    ReleaseWritten(ring);
  }
  return true;
}

}  // namespace

void WriteTables(const TablePass& pass, ChunkSource source, Failure& sourceFailure) {
  if (pass.writeLines) {
    WriteCsvHeader(pass.csv);
    EndLine(pass.csv);
    CheckIo(pass.failure);
    WriteXyzHeader(pass.xyz);
    EndLine(pass.xyz);
    CheckIo(pass.failure);
  }

  WriterState state;
  if (pass.threads <= 1 || !WriteOnThreads(pass, source, state)) {
    // One chunk at a time on this thread.
    Chunk chunk;
    for (bool more = true; more;) {
      more = source.fill(source.context, chunk);
      PrepareChunk(chunk, pass.names, pass.writeLines);
      WriteChunk(pass, chunk, state);
    }
  }

  // A failure of the source stops the pass once every line before it has been written.
  if (HasFailed(sourceFailure) && !HasFailed(pass.failure)) pass.failure = sourceFailure;
  CheckIo(pass.failure);
}

}  // namespace veltra
