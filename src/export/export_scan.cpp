#include "export/export_scan.h"

#include <algorithm>
#include <cstring>

#include "export/point_file.h"
#include "export/remove_commas.h"
#include "textio/check_io.h"
#include "textio/console.h"
#include "textio/text_field.h"

namespace veltra {

namespace {

// A block line goes through in pieces of this size, so a line of any length is copied whole in
// constant memory.
constexpr std::size_t kPieceSize = 512;

}  // namespace

void ScanExport(RunState& run) {
  ReadChannel& in = run.reading;
  WriteChannel& console = ConsoleOutput();
  TextField<17> LineHead;
  for (;;) {
    const bool atEnd = AtEndOfFile(in);
    CheckIo(run.failure);
    if (atEnd) return;

    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      // The same as the field reads below, on the line as it stands in the buffer.
      const std::size_t length = std::min(line.size(), LineHead.chars.size());
      std::memcpy(LineHead.chars.data(), line.data(), length);
      LineHead.length = length;
      TakeBufferedLine(in, line);
    } else {
      ReadField(in, LineHead);
      SkipLine(in);
    }
    CheckIo(run.failure);

    if (LineHead == SurfaceLineMarker) {
      ++run.SectionsFound;
      const std::int64_t SectionNumber = std::int64_t{run.DeclaredSectionCount} -
                                         run.SectionsFound + 1;
      WriteText(console, "Cross-Section ");
      WriteInteger(console, SectionNumber, 0);
      EndLine(console);
      CheckIo(run.failure);
      CopySurfaceBlock(run, SectionNumber);
    }
  }
}

void CopySurfaceBlock(RunState& run, std::int64_t SectionNumber) {
  ReadChannel& in = run.reading;
  WriteChannel& out = run.writing;

  WriteMarkerLine(out, SectionNumber);
  CheckIo(run.failure);

  TextField<6> PointHead;
  for (;;) {
    // A block still open when the data ends closes there.
    const bool atEnd = AtEndOfFile(in);
    CheckIo(run.failure);
    if (atEnd) return;

    // A whole line in the buffer is copied from there in one go, straight into the buffer of
    // the point file: the block lines are nearly all the export holds.
    std::string_view line;
    if (PeekBufferedLine(in, line) && line.size() + kCopyWithoutCommasSlack <= kMaxReserve) {
      const std::string_view head = line.substr(0, PointHead.chars.size());
      if (head == BlockEndMarker) {
        TakeBufferedLine(in, line);
        CheckIo(run.failure);
        return;
      }
      char scratch[kMaxReserve];
      char* const copy = PlaceText(out, line.size() + kCopyWithoutCommasSlack, scratch);
      std::memcpy(copy, head.data(), head.size());
      PlacedText(out, copy,
                 CopyWithoutCommas(line.data() + head.size(), line.data() + line.size(),
                                   copy + head.size()),
                 scratch);
      TakeBufferedLine(in, line);
      EndLine(out);
      CheckIo(run.failure);
      continue;
    }

    ReadField(in, PointHead);
    if (PointHead == BlockEndMarker) {
      SkipLine(in);
      CheckIo(run.failure);
      return;
    }

    // The head as it is, then the rest of the line without its commas.
    WriteText(out, PointHead.View());
    char piece[kPieceSize];
    std::size_t length;
    do {
      length = ReadFieldChars(in, piece, kPieceSize);
      WriteText(out, std::string_view(piece, RemoveCommas(piece, length)));
    } while (length == kPieceSize);
    SkipLine(in);
    EndLine(out);
    CheckIo(run.failure);
  }
}

}  // namespace veltra
