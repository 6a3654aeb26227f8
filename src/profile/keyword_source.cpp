#include "profile/keyword_source.h"

#include <algorithm>
#include <string>

namespace veltra {

namespace {

HeadingText HeadingInForce(const KeywordSource& source) {
  if (!source.anyHeading) return {};
  return {ChunkLineKind::SectionHeading, source.RiverName.View(), source.ReachName.View(),
          source.SectionLabel.View()};
}

void RecordFault(KeywordSource& source) {
  const ExportFault& fault = source.exportState.fault;
  RecordFormatFailure(source.readFailure, fault.line, fault.message);
}

// Takes one line of the export into the chunk; false when the chunk has no room left for it
// (the line is then left for the next chunk).
bool TakeLine(KeywordSource& source, Chunk& chunk, std::string_view line, bool cut) {
  if (chunk.lineCount == kChunkLines ||
      kChunkTextSize - chunk.textUsed < std::max(line.size(), kMaxHeadingText))
    return false;
  const std::uint64_t lineNumber = ++source.lineNumber;
  if (!cut && TakeSurfacePoint(source.exportState, line)) {
    chunk.sourceLines[chunk.lineCount] = lineNumber;
    AddChunkLine(chunk, ChunkLineKind::SurfaceText, line);
    return true;
  }
  switch (TakeExportLine(source.exportState, line, lineNumber)) {
    case ExportLineRole::PassedOver:
      break;
    case ExportLineRole::SurfaceOpens: {
      const SectionHeading& heading = source.exportState.heading;
      source.RiverName = heading.river;
      source.ReachName = heading.reach;
      source.SectionLabel = heading.station;
      source.anyHeading = true;
      AddSectionHeading(chunk, HeadingInForce(source));
      break;
    }
    case ExportLineRole::SurfacePoint:
      if (cut) {
        RecordFormatFailure(source.readFailure, lineNumber,
                            "expected a surface point line, found a line of more than " +
                                std::to_string(kMaxExportLine) + " characters");
        break;
      }
      chunk.sourceLines[chunk.lineCount] = lineNumber;
      AddChunkLine(chunk, ChunkLineKind::SurfaceText, line);
      break;
    case ExportLineRole::Failed:
      RecordFault(source);
      break;
  }
  return true;
}

// The channel stands at a line end, or at the end of the data.
bool AtLineEnd(ReadChannel& in) {
  const int next = PeekByte(in);
  return next < 0 || next == '\n' || next == kCtrlZ || (next == '\r' && PeekSecondByte(in) == '\n');
}

// Takes lines into the chunk until it is full (true) or no line follows: the export has ended
// (its last checks made) or has failed (false).
bool TakeLines(KeywordSource& source, Chunk& chunk) {
  ReadChannel& in = source.in;
  for (;;) {
    const bool atEnd = AtEndOfFile(in);
    if (HasFailed(source.readFailure)) return false;
    if (atEnd) {
      if (!FinishExport(source.exportState, source.lineNumber)) RecordFault(source);
      return false;
    }
    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      if (!TakeLine(source, chunk, line, false)) return true;
      TakeBufferedLine(in, line);
    } else {
      // A line the buffer does not hold whole (or one with a lone CR): its first characters.
      if (chunk.lineCount == kChunkLines || kChunkTextSize - chunk.textUsed < kMaxExportLine)
        return true;
      const std::size_t length = ReadFieldChars(in, source.longLine.get(), kMaxExportLine);
      const bool cut = length == kMaxExportLine && !AtLineEnd(in);
      SkipLine(in);
      if (HasFailed(source.readFailure)) return false;
      TakeLine(source, chunk, std::string_view(source.longLine.get(), length), cut);
    }
    if (HasFailed(source.readFailure)) return false;
  }
}

bool FillChunk(void* context, Chunk& chunk) {
  KeywordSource& source = *static_cast<KeywordSource*>(context);
  ClearChunk(chunk, HeadingInForce(source));
  const bool more = TakeLines(source, chunk);
  chunk.sourcePosition = ReadPosition(source.in);
  return more;
}

}  // namespace

ChunkSource KeywordChunks(KeywordSource& source) { return {FillChunk, &source}; }

}  // namespace veltra
