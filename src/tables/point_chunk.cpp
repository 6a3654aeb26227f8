/*
 * Fills chunks and does the work on them that needs no line from outside the chunk. A source
 * empties a chunk with the heading in force, then appends lines, whose texts stand end to end in
 * the chunk's text and are found again by start and length. PrepareChunk then goes through the
 * lines once, in order, carrying the section tracker, the previous point and the Station along,
 * and leaves its results in the lines themselves.
 */
#include "tables/point_chunk.h"

#include <cmath>
#include <cstring>

#include "export/surface_point.h"
#include "number/planar_distance.h"
#include "tables/section_tracker.h"

namespace veltra {

namespace {

// Copies `text` to the end of the chunk's text; the caller has checked the room.
std::uint32_t AppendText(Chunk& chunk, std::string_view text) {
  const auto start = static_cast<std::uint32_t>(chunk.textUsed);
  if (!text.empty()) std::memcpy(chunk.text.get() + chunk.textUsed, text.data(), text.size());
  chunk.textUsed += text.size();
  return start;
}

// A heading line whose texts are appended to the chunk's text.
ChunkLine HeadingLine(Chunk& chunk, const HeadingText& heading) {
  ChunkLine line;
  line.kind = heading.kind;
  // The four texts stand in this order with nothing between them; the label's length is not
  // stored, since HeadingOf gets it from the total and the other three.
  line.textStart = AppendText(chunk, heading.RiverName);
  AppendText(chunk, heading.ReachName);
  AppendText(chunk, heading.SectionLabel);
  AppendText(chunk, heading.CsvLabel);
  line.riverLength = static_cast<std::uint16_t>(heading.RiverName.size());
  line.reachLength = static_cast<std::uint16_t>(heading.ReachName.size());
  line.csvLabelLength = static_cast<std::uint16_t>(heading.CsvLabel.size());
  line.textLength = static_cast<std::uint16_t>(chunk.textUsed - line.textStart);
  return line;
}

}  // namespace

HeadingText HeadingOf(const Chunk& chunk, const ChunkLine& line) {
  const std::string_view text = chunk.Text(line);
  // With a river of 4 bytes, a reach of 5, no CSV label and a text of 12, the label is bytes 9 to
  // 11. The views point into the chunk's text and hold only until it is filled anew.
  const std::size_t labelStart = std::size_t{line.riverLength} + line.reachLength;
  const std::size_t csvLabelStart = text.size() - line.csvLabelLength;
  return {line.kind, text.substr(0, line.riverLength),
          text.substr(line.riverLength, line.reachLength),
          text.substr(labelStart, csvLabelStart - labelStart), text.substr(csvLabelStart)};
}

void ClearChunk(Chunk& chunk, const HeadingText& heading) {
  static_assert(kMaxHeadingText < kChunkTextSize);
  // Both counts go to zero before the heading is appended, so its texts start at 0. No room is
  // checked: the assert covers a heading of at most kMaxHeadingText.
  chunk.lineCount = 0;
  chunk.textUsed = 0;
  chunk.heading = HeadingLine(chunk, heading);
}

bool AddChunkLine(Chunk& chunk, ChunkLineKind kind, std::string_view text) {
  if (chunk.lineCount == kChunkLines || kChunkTextSize - chunk.textUsed < text.size())
    return false;
  ChunkLine& line = chunk.lines[chunk.lineCount++];
  line.kind = kind;
  line.textStart = AppendText(chunk, text);
  line.textLength = static_cast<std::uint16_t>(text.size());
  // The lines array starts out unset and is used again for later contents, so the lengths that
  // belong to headings are cleared here.
  line.riverLength = line.reachLength = line.csvLabelLength = 0;
  return true;
}

bool AddSectionHeading(Chunk& chunk, const HeadingText& heading) {
  const std::size_t size = heading.RiverName.size() + heading.ReachName.size() +
                           heading.SectionLabel.size() + heading.CsvLabel.size();
  // HeadingLine copies without a check, so the room for all four texts must be known before it
  // runs.
  if (chunk.lineCount == kChunkLines || kChunkTextSize - chunk.textUsed < size) return false;
  chunk.lines[chunk.lineCount++] = HeadingLine(chunk, heading);
  return true;
}

bool AddReadPoint(Chunk& chunk, const PointNumbers& numbers) {
  if (!AddChunkLine(chunk, ChunkLineKind::PointRead, {})) return false;
  chunk.lines[chunk.lineCount - 1].numbers = numbers;
  return true;
}

void TakeHeadingLine(const Chunk& chunk, const ChunkLine& line, const ChunkNames& passNames,
                     ChunkNames& lineNames, SectionTracker& tracker) {
  const HeadingText heading = HeadingOf(chunk, line);
  lineNames = NamesUnder(heading, passNames);
  if (heading.kind == ChunkLineKind::SectionHeading) {
    TakeSectionHeading(tracker, heading.SectionLabel);
  } else {
    TakeLabelHeading(tracker, heading.SectionLabel);
  }
}

void PrepareChunk(Chunk& chunk, const ChunkNames& names, bool formatLines) {
  static_assert(kChunkTextSize <= 0xFFFF && kMaxReserve + kXyzPointBound <= 0xFFFF);
  const HeadingText heading = HeadingOf(chunk, chunk.heading);
  ChunkNames lineNames = NamesUnder(heading, names);
  SectionTracker tracker = TrackerAtChunk(heading.SectionLabel);
  bool hasPrevious = false;
  double previousX = 0, previousY = 0;
  // The Station from the first section that opens inside the chunk on.
  bool stationKnown = false;
  double Station = 0;
  PointTexts texts;
  char* const out = chunk.out.get();
  std::size_t outUsed = 0;
  for (std::size_t i = 0; i < chunk.lineCount; ++i) {
    ChunkLine& line = chunk.lines[i];
    switch (line.kind) {
      case ChunkLineKind::LabelHeading:
      case ChunkLineKind::SectionHeading:
        // A heading leaves the previous point in place, so the next point's distance still spans
        // it.
        TakeHeadingLine(chunk, line, names, lineNames, tracker);
        continue;
      case ChunkLineKind::PointText:
        line.numbers = ParsePointLine(chunk.Text(line));
        break;
      case ChunkLineKind::SurfaceText:
        line.numbers = ParseSurfacePoint(chunk.Text(line));
        break;
      case ChunkLineKind::PointRead:
        break;
    }
    // The lines after a failed one keep whatever their result fields held, so they must not be
    // used.
    if (line.numbers.status != RealStatus::Ok) return;
    // A line with a count of 0 takes no part: the next distance runs from the point before it.
    if (line.numbers.count == 0) continue;
    const double X = line.numbers.XYZ[0], Y = line.numbers.XYZ[1], Z = line.numbers.XYZ[2];
    line.hasDistance = hasPrevious;
    if (hasPrevious) line.distance = PlanarDistance(X, Y, previousX, previousY);
    const SectionOpening opening = TakePoint(tracker);
    // If the chunk's third point opens its first section, the first two have no Station here and
    // the third has 0.
    if (opening == SectionOpening::Opens) {
      stationKnown = true;
      Station = 0;
    } else if (stationKnown) {
      // A known Station means that a point came earlier in this chunk, so line.distance has been
      // set above.
      Station = AdvanceStation(Station, line.distance);
    }
    line.stationKnown = false;
    hasPrevious = true;
    previousX = X;
    previousY = Y;

    line.csvLength = 0;
    line.xyzLength = 0;
    line.outStart = 0;
    if (!formatLines) {
      // An infinite Station stops the pass, which finds it itself.
      if (std::isinf(Station)) return;
      line.stationKnown = stationKnown;
      line.Station = Station;
      continue;
    }
    // Room is asked for both lines at their longest. Without it both lengths stay 0, yet the loop
    // goes on, since later points still need this one's place in the distances and the tracker.
    if (kChunkOutSize - outUsed < kMaxReserve + kXyzPointBound) continue;
    FormatPoint(texts, X, Y, Z);
    char* const first = out + outUsed;
    char* p = first;
    line.outStart = static_cast<std::uint32_t>(outUsed);
    const std::string_view label = tracker.label.View();
    const std::string_view csvLabel = CsvLabelOf(lineNames, label);
    if (CsvPointBound(lineNames.RiverName, lineNames.ReachName, csvLabel) <= kMaxReserve) {
      p = PutCsvPoint(p, lineNames.RiverName, lineNames.ReachName, csvLabel, texts,
                      lineNames.ReachSeparator);
      std::memcpy(p, "\r\n", 2);
      p += 2;
      line.csvLength = static_cast<std::uint16_t>(p - first);
    }
    // An infinite Station stops the pass after the CSV line; the pass finds it itself.
    if (std::isinf(Station)) return;
    if (label.size() > kMaxLabelLength) {
      // No XYZ line with a label this long goes together in place: the pass writes it.
      outUsed += static_cast<std::size_t>(p - first);
      continue;
    }
    if (stationKnown) {
      char* const end = PutXyzPoint(p, label, texts, Station);
      std::memcpy(end, "\r\n", 2);
      line.xyzLength = static_cast<std::uint16_t>(end + 2 - p);
      line.stationKnown = true;
      line.Station = Station;
    } else {
      // A head of 60 bytes and a tail of 12 give xyzStationAt 60 and xyzLength 72; the Station
      // belongs between the two.
      const XyzLineParts parts = PutXyzPointParts(p, label, texts);
      line.xyzStationAt = static_cast<std::uint16_t>(parts.headLength);
      line.xyzLength = static_cast<std::uint16_t>(parts.headLength + parts.tailLength);
    }
    outUsed += static_cast<std::size_t>(p - first) + line.xyzLength;
  }
}

}  // namespace veltra
