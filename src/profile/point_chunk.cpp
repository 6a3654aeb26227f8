/*
 * Packs text lines and already parsed points into a fixed-size chunk, then turns the points into
 * CSV and XYZ text. ClearChunk has to come first: it puts the section label in force at the head
 * of the text buffer, and later lines are appended behind it. PrepareChunk walks the lines in
 * order with state local to the call, so whatever depends on points before the chunk, such as the
 * Station ahead of the first label change, stays open in the line records.
 */
#include "profile/point_chunk.h"

#include <cmath>
#include <cstring>

#include "number/planar_distance.h"

namespace veltra {

void ClearChunk(Chunk& chunk, std::string_view SectionLabel) {
  static_assert(kMaxLabelLength < kChunkTextSize);
  chunk.lineCount = 0;
  SectionLabel.copy(chunk.text.get(), SectionLabel.size());
  chunk.labelLength = static_cast<std::uint32_t>(SectionLabel.size());
  chunk.textUsed = SectionLabel.size();
}

bool AddChunkLine(Chunk& chunk, ChunkLineKind kind, std::string_view text) {
  // With a label of at most kMaxLabelLength in ClearChunk, textUsed never passes kChunkTextSize
  // and the subtraction cannot wrap. A refused line leaves the chunk unchanged.
  if (chunk.lineCount == kChunkLines || kChunkTextSize - chunk.textUsed < text.size())
    return false;
  ChunkLine& line = chunk.lines[chunk.lineCount++];
  line.kind = kind;
  line.textStart = static_cast<std::uint32_t>(chunk.textUsed);
  line.textLength = static_cast<std::uint16_t>(text.size());
  if (!text.empty()) std::memcpy(chunk.text.get() + chunk.textUsed, text.data(), text.size());
  chunk.textUsed += text.size();
  return true;
}

bool AddReadPoint(Chunk& chunk, const PointNumbers& numbers) {
  if (!AddChunkLine(chunk, ChunkLineKind::PointRead, {})) return false;
  chunk.lines[chunk.lineCount - 1].numbers = numbers;
  return true;
}

void PrepareChunk(Chunk& chunk, const ChunkNames& names) {
  // Text and output lengths are stored in 16 bits per line.
  static_assert(kChunkTextSize <= 0xFFFF && kMaxReserve + kXyzPointBound <= 0xFFFF);
  std::string_view SectionLabel(chunk.text.get(), chunk.labelLength);
  bool hasPrevious = false;
  double previousX = 0, previousY = 0;
  // The section test and the Station from the first section that opens inside the chunk on.
  std::string_view previousLabel;  // the label of the point before
  bool sectionKnown = false;
  double Station = 0;
  PointTexts texts;
  char* const out = chunk.out.get();
  std::size_t outUsed = 0;
  for (std::size_t i = 0; i < chunk.lineCount; ++i) {
    ChunkLine& line = chunk.lines[i];
    if (line.kind == ChunkLineKind::Marker) {
      SectionLabel = chunk.Text(line);
      continue;
    }
    if (line.kind == ChunkLineKind::PointText) line.numbers = ParsePointLine(chunk.Text(line));
    if (line.numbers.status != RealStatus::Ok) return;
    if (line.numbers.count == 0) continue;
    const double X = line.numbers.XYZ[0], Y = line.numbers.XYZ[1], Z = line.numbers.XYZ[2];
    line.hasDistance = hasPrevious;
    if (hasPrevious) line.distance = PlanarDistance(X, Y, previousX, previousY);
    // The chunk's first point has nothing to compare with here, so it never counts as opening a
    // section.
    line.opensSection = hasPrevious && SectionLabel != previousLabel;
    sectionKnown = sectionKnown || line.opensSection;
    line.stationKnown = false;
    // With labels A, A, B, B the third point gets Station 0, and a fourth 5 away gets 5.
    if (sectionKnown) Station = line.opensSection ? 0 : AdvanceStation(Station, line.distance);
    hasPrevious = true;
    previousX = X;
    previousY = Y;
    previousLabel = SectionLabel;

    line.csvLength = 0;
    line.xyzHeadLength = 0;
    line.outStart = 0;
    // The Station and previous point are already updated, so points after one without room still
    // come out right.
    if (kChunkOutSize - outUsed < kMaxReserve + kXyzPointBound) continue;
    FormatPoint(texts, X, Y, Z);
    char* const first = out + outUsed;
    char* p = first;
    line.outStart = static_cast<std::uint32_t>(outUsed);
    if (CsvPointBound(names.RiverName, names.ReachName, SectionLabel) <= kMaxReserve) {
      p = PutCsvPoint(p, names.RiverName, names.ReachName, SectionLabel, texts);
      std::memcpy(p, "\r\n", 2);
      p += 2;
      line.csvLength = static_cast<std::uint16_t>(p - first);
    }
    // An infinite Station stops the pass after the CSV line; the pass finds it itself.
    if (std::isinf(Station)) return;
    if (sectionKnown) {
      char* const end = PutXyzPoint(p, SectionLabel, texts, Station);
      std::memcpy(end, "\r\n", 2);
      line.xyzHeadLength = static_cast<std::uint16_t>(end + 2 - p);
      line.xyzTailLength = 0;
      line.stationKnown = true;
      // From here distance holds the Station, no longer the step from the previous point;
      // stationKnown tells which.
      line.distance = Station;
    } else {
      // The Station is not known yet, so the line is kept as the parts around it.
      const XyzLineParts parts = PutXyzPointParts(p, SectionLabel, texts);
      line.xyzHeadLength = static_cast<std::uint16_t>(parts.headLength);
      line.xyzTailLength = static_cast<std::uint16_t>(parts.tailLength);
    }
    outUsed += static_cast<std::size_t>(p - first) + line.xyzHeadLength + line.xyzTailLength;
  }
}

}  // namespace veltra
