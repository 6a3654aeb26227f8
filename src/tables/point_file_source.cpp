#include "tables/point_file_source.h"

namespace veltra {

namespace {

// Reads lines into the chunk until it is full; `SectionLabel` follows the marker lines. Returns
// false when no line is left for the pass: the file has ended, or its reading has failed (in
// `readFailure`) before the next line, which is then neither taken nor written.
bool FillChunk(void* context, Chunk& chunk) {
  PointFileSource& source = *static_cast<PointFileSource*>(context);
  ReadChannel& in = source.in;
  const Failure& readFailure = source.readFailure;
  PointFileLabel& SectionLabel = source.SectionLabel;
  ClearChunk(chunk, {ChunkLineKind::LabelHeading, {}, {}, SectionLabel.View()});
  while (chunk.lineCount < kChunkLines) {
    const bool atEnd = AtEndOfFile(in);
    if (HasFailed(readFailure) || atEnd) return false;

    // A line standing whole in the buffer is copied into the chunk, to be read there; any
    // other is read through the channel at once.
    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      if (HasFailed(readFailure)) return false;
      if (IsMarkerLine(line)) {
        if (!AddChunkLine(chunk, ChunkLineKind::LabelHeading, line.substr(1, kMaxLabelLength)))
          break;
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
      AddChunkLine(chunk, ChunkLineKind::LabelHeading, SectionLabel.View());
    } else {
      AddReadPoint(chunk, numbers);
    }
  }
  return true;
}

}  // namespace

ChunkSource PointFileChunks(PointFileSource& source) { return {FillChunk, &source}; }

}  // namespace veltra
