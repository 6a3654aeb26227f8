#include "profile/profile_writer.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "export/point_file.h"
#include "profile/chunk_workers.h"
#include "number/extended_precision.h"
#include "number/planar_distance.h"
#include "profile/point_chunk.h"
#include "profile/table_lines.h"
#include "textio/check_io.h"
#include "textio/platform.h"

namespace veltra {

// The pass reads the intermediate file in chunks of lines on a reader thread, ahead of what it
// writes, and hands them to worker threads (point_chunk.h), which read the numbers, format them,
// form the distances (and, for the sections that open inside a chunk, the Station) and put the
// table lines together. The pass's own thread takes the chunks back in the order of the file
// and goes through their lines one by one as a single-threaded pass would: the section test and
// the Station sum where the workers could not know them, and every table line written with its
// check after it. So the tables, and what a failure stop leaves of them, are the same bytes
// whatever the number of threads. On one thread it does the same one chunk at a time.

namespace {

// What one point line passes to the next: the section test and the Station.
struct Section {
  PointFileLabel SectionLabel;  // empty until the first marker line
  PointFileLabel PreviousLabel;
  // SectionLabel equals PreviousLabel: compared at each marker line rather than at each point.
  bool sameLabel = false;
  bool started = false;  // no point written yet: the first point always opens a section
  double previousX = 0, previousY = 0;
  double Station = 0;
};

void TakeLabel(Section& section, std::string_view label) {
  section.SectionLabel.length = label.size();
  label.copy(section.SectionLabel.chars.data(), label.size());
  section.sameLabel = section.SectionLabel.View() == section.PreviousLabel.View();
}

// Opens a section at a point whose label differs from the last point's, else adds the plan
// distance from that point to the Station. Records an overflow when the Station is infinite.
void AdvanceSection(Section& section, const ChunkLine& point, Failure& failure) {
  const double X = point.numbers.XYZ[0], Y = point.numbers.XYZ[1];
  if (!section.started || !section.sameLabel) {
    section.started = true;
    section.sameLabel = true;
    section.Station = 0;
    section.PreviousLabel = section.SectionLabel;
  } else {
    const double distance = point.hasDistance
                                ? point.distance
                                : PlanarDistance(X, Y, section.previousX, section.previousY);
    section.Station = AdvanceStation(section.Station, distance);
    if (std::isinf(section.Station)) RecordOverflow(failure);
  }
  section.previousX = X;
  section.previousY = Y;
}

void RecordStatus(Failure& failure, RealStatus status) {
  if (status == RealStatus::Invalid) RecordIoFailure(failure, kInvalidNumber);
  if (status == RealStatus::Overflow) RecordOverflow(failure);
}

// Reads lines into the chunk until it is full; `SectionLabel` follows the marker lines. Returns
// false when no line is left for the pass: the file has ended, or its reading has failed (in
// `readFailure`) before the next line, which is then neither taken nor written.
bool FillChunk(ReadChannel& in, Chunk& chunk, PointFileLabel& SectionLabel,
               const Failure& readFailure) {
  ClearChunk(chunk, SectionLabel.View());
  while (chunk.lineCount < kChunkLines) {
    const bool atEnd = AtEndOfFile(in);
    if (HasFailed(readFailure) || atEnd) return false;

    // A line standing whole in the buffer is copied into the chunk, to be read there; any
    // other is read through the channel at once.
    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      if (HasFailed(readFailure)) return false;
      if (IsMarkerLine(line)) {
        if (!AddChunkLine(chunk, ChunkLineKind::Marker, line.substr(1, kMaxLabelLength))) break;
        TakeMarkerLabel(line, SectionLabel);
      } else if (!AddChunkLine(chunk, ChunkLineKind::PointText, line)) {
        if (chunk.lineCount > 0) break;
        AddReadPoint(chunk, ParsePointLine(line));  // longer than a chunk's text
      }
      TakeBufferedLine(in, line);
      continue;
    }
    if (kChunkTextSize - chunk.textUsed < kMaxLabelLength) break;
    PointNumbers numbers;
    const bool marker = ReadPointFileLine(in, SectionLabel, numbers);
    if (HasFailed(readFailure)) return false;
    if (marker) {
      AddChunkLine(chunk, ChunkLineKind::Marker, SectionLabel.View());
    } else {
      AddReadPoint(chunk, numbers);
    }
  }
  return true;
}

// The lines of a prepared chunk into the tables, in order, each followed by its check.
void WriteChunk(RunState& run, const Chunk& chunk, Section& section) {
  WriteChannel& csv = run.writing;
  WriteChannel& xyz = run.xyz;
  const char* const out = chunk.out.get();
  for (std::size_t i = 0; i < chunk.lineCount; ++i) {
    const ChunkLine& line = chunk.lines[i];
    if (line.kind == ChunkLineKind::Marker) {
      TakeLabel(section, chunk.Text(line));
      continue;
    }
    RecordStatus(run.failure, line.numbers.status);
    CheckIo(run.failure);
    if (line.numbers.count == 0) continue;  // a line without numbers is no point

    // The lines as the workers put them together; the pass puts together those they left.
    const char* const lines = out + line.outStart;
    PointTexts texts;
    if (line.csvLength == 0 || line.xyzHeadLength == 0)
      FormatPoint(texts, line.numbers.XYZ[0], line.numbers.XYZ[1], line.numbers.XYZ[2]);
    if (line.csvLength > 0) {
      WriteText(csv, std::string_view(lines, line.csvLength));
    } else {
      WriteCsvPoint(csv, run.RiverName, run.ReachName, section.SectionLabel.View(), texts);
      EndLine(csv);
    }
    CheckIo(run.failure);

    if (line.stationKnown) {
      // The section test and the Station as the workers found them.
      if (line.opensSection) {
        section.PreviousLabel = section.SectionLabel;
        section.sameLabel = true;
      }
      section.Station = line.distance;
      section.previousX = line.numbers.XYZ[0];
      section.previousY = line.numbers.XYZ[1];
      WriteText(xyz, std::string_view(lines + line.csvLength, line.xyzHeadLength));
      CheckIo(run.failure);
      continue;
    }
    AdvanceSection(section, line, run.failure);
    CheckIo(run.failure);

    if (line.xyzHeadLength > 0) {
      const char* const xyzLine = lines + line.csvLength;
      WriteXyzPoint(xyz, std::string_view(xyzLine, line.xyzHeadLength),
                    std::string_view(xyzLine + line.xyzHeadLength, line.xyzTailLength),
                    section.Station);
    } else {
      WriteXyzPoint(xyz, section.SectionLabel.View(), texts, section.Station);
      EndLine(xyz);
    }
    CheckIo(run.failure);
  }
}

// The reader of the pass, on a thread of its own: the intermediate file into chunks.
void ReadChunks(ReadChannel& in, ChunkRing& ring, const Failure& readFailure) {
  SetExtendedPrecision();
  PointFileLabel SectionLabel;
  for (bool more = true; more;) {
    Chunk* const chunk = ChunkToFill(ring);
    if (chunk == nullptr) return;
    more = FillChunk(in, *chunk, SectionLabel, readFailure);
    HandOverFilled(ring, !more);
  }
}

// The reading channel's own failure record and the threads of the pass, given back and ended
// when the pass ends, however it ends (a failure stop that returns, as the tests' does, too).
struct ReadingApart {
  RunState& run;
  ~ReadingApart() { RecordFailuresIn(run.reading, run.failure); }
};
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
bool WriteOnThreads(RunState& run, int threads, const ChunkNames& names, Section& section,
                    const Failure& readFailure) {
  ChunkRing ring;
  StartRing(ring, static_cast<std::size_t>(threads) + 4, std::max(1, threads - 2), names);
  std::thread reader;
  try {
    reader = std::thread(ReadChunks, std::ref(run.reading), std::ref(ring), std::cref(readFailure));
  } catch (const std::system_error&) {
    StopRing(ring);
    return false;
  }
  const PassThreads threadsOfThePass{ring, reader};
  while (const Chunk* chunk = ChunkToWrite(ring)) {
    WriteChunk(run, *chunk, section);
    ReleaseWritten(ring);
  }
  return true;
}

}  // namespace

void WriteProfiles(RunState& run) {
  WriteProfilesOnThreads(run, PassThreadCount(platform::ProcessorCount()));
}

void WriteProfilesOnThreads(RunState& run, int threads) {
  WriteCsvHeader(run.writing);
  EndLine(run.writing);
  CheckIo(run.failure);
  WriteXyzHeader(run.xyz);
  EndLine(run.xyz);
  CheckIo(run.failure);

  // The reading records its failures apart, as it runs ahead of the writing.
  Failure readFailure;
  RecordFailuresIn(run.reading, readFailure);
  const ReadingApart readingApart{run};
  const ChunkNames names{run.RiverName, run.ReachName};
  Section section;
  if (threads <= 1 || !WriteOnThreads(run, threads, names, section, readFailure)) {
    // One chunk at a time on this thread.
    Chunk chunk;
    PointFileLabel SectionLabel;
    for (bool more = true; more;) {
      more = FillChunk(run.reading, chunk, SectionLabel, readFailure);
      PrepareChunk(chunk, names);
      WriteChunk(run, chunk, section);
    }
  }

  // A failure of the reading stops the run once every line before it has been written.
  if (HasFailed(readFailure) && !HasFailed(run.failure)) run.failure = readFailure;
  CheckIo(run.failure);
}

}  // namespace veltra
