#include "tables/keyword_source.h"

#include <algorithm>

#include "tables/table_lines.h"

namespace veltra {

namespace {

HeadingText HeadingInForce(const KeywordSource& source) {
  if (!source.anyHeading) return {};
  return {ChunkLineKind::SectionHeading, source.csvRiver, source.csvReach,
          source.heading.station.View(), source.csvLabel};
}

// The most room the heading of `heading` takes in a chunk's text: each name quoted for the CSV
// table at most twice its length and two quotes, the label as it is and quoted.
std::size_t HeadingRoom(const SectionHeading& heading) { return 3 * HeadingSize(heading) + 6; }

// Whether the chunk has room for a line of `size` bytes, and for the section heading that the
// line may open (the heading values the open section has given so far).
bool HasRoom(const Chunk& chunk, std::size_t size, const KeywordExport& exportState) {
  return chunk.lineCount != kChunkLines &&
         kChunkTextSize - chunk.textUsed >= std::max(size, HeadingRoom(exportState.heading));
}

// Takes lines into the chunk until it is full (true) or no line follows: the export has ended
// (its last checks made) or has failed (false). A line the chunk has no room for is left for the
// next chunk.
bool TakeLines(KeywordSource& source, Chunk& chunk) {
  KeywordReader& reader = source.reader;
  for (;;) {
    std::string_view point;
    if (chunk.lineCount != kChunkLines &&
        TakeBufferedSurfacePoint(reader, kChunkTextSize - chunk.textUsed, point)) [[likely]] {
      chunk.sourceLines[chunk.lineCount] = reader.lineNumber;
      AddChunkLine(chunk, ChunkLineKind::SurfaceText, point);
      if (source.groundPointsToLayers)
        PutLine(*source.layerLines, point, reader.lineNumber, false, SectionPart::SurfacePoint);
      continue;
    }
    if (!PeekExportLine(reader)) {
      if (source.layerLines != nullptr)
        EndLines(*source.layerLines, reader.endOfData, reader.lineNumber);
      return false;
    }
    const std::string_view text = reader.line.text;
    const bool cut = reader.line.cut;
    const bool whole = reader.line.whole;
    if (!HasRoom(chunk, text.size(), reader.exportState)) return true;
    const ExportLineRole role = TakePeekedLine(reader);
    if (source.layerLines != nullptr) {
      // The part of the sections' structure goes with the line: the layers take it as decided.
      const SectionPart part = role == ExportLineRole::SurfacePoint
                                   ? SectionPart::SurfacePoint
                                   : reader.exportState.lastPart;
      if (role == ExportLineRole::Failed) {
        EndLines(*source.layerLines, false, reader.lineNumber);
      } else if (whole) {
        // A WATER ELEVATION: line longer than a text: the layers take it whole.
        PutLine(*source.layerLines, reader.wholeLine, reader.lineNumber, false, part);
      } else if ((role != ExportLineRole::SurfacePoint || source.groundPointsToLayers) &&
                 FirstNonBlank(text) != text.size()) {
        PutLine(*source.layerLines, text, reader.lineNumber, cut, part);
      }
    }
    switch (role) {
      case ExportLineRole::PassedOver:
        break;
      case ExportLineRole::SurfaceOpens: {
        const SectionHeading& heading = reader.exportState.heading;
        SetText(source.heading.river, heading.river.View());
        SetText(source.heading.reach, heading.reach.View());
        SetText(source.heading.station, heading.station.View());
        source.csvRiver = QuotedCsvField(heading.river.View());
        source.csvReach = QuotedCsvField(heading.reach.View());
        source.csvLabel = QuotedCsvField(heading.station.View());
        if (source.csvLabel == heading.station.View()) source.csvLabel.clear();
        source.anyHeading = true;
        AddSectionHeading(chunk, HeadingInForce(source));
        break;
      }
      case ExportLineRole::SurfacePoint:
        chunk.sourceLines[chunk.lineCount] = reader.lineNumber;
        AddChunkLine(chunk, ChunkLineKind::SurfaceText, text);
        break;
      case ExportLineRole::Failed:
        return false;
    }
  }
}

bool FillChunk(void* context, Chunk& chunk) {
  KeywordSource& source = *static_cast<KeywordSource*>(context);
  ClearChunk(chunk, HeadingInForce(source));
  if (source.layersFailed != nullptr && source.layersFailed->load(std::memory_order_relaxed)) {
    KeywordReader& reader = source.reader;
    source.stoppedForLayers = true;
    RecordFormatFailure(reader.readFailure, reader.lineNumber + 1,
                        "the reading of the layers has failed");
    if (source.layerLines != nullptr) EndLines(*source.layerLines, false, reader.lineNumber);
    return false;
  }
  const bool more = TakeLines(source, chunk);
  chunk.sourcePosition = ReadPosition(source.reader.in);
  return more;
}

}  // namespace

ChunkSource KeywordChunks(KeywordSource& source) { return {FillChunk, &source}; }

}  // namespace veltra
