#include "export/export_scan.h"

#include <algorithm>
#include <cstring>

#include "export/point_file.h"
#include "textio/check_io.h"
#include "textio/text_field.h"

namespace veltra {

std::int64_t ScanExport(const ScanChannels& scan, std::int32_t DeclaredSectionCount) {
  ReadChannel& in = scan.exportFile;
  WriteChannel& console = scan.sectionLines;
  std::int64_t SectionsFound = 0;
  TextField<17> LineHead;
  for (;;) {
    const bool atEnd = AtEndOfFile(in);
    CheckIo(scan.failure);
    if (atEnd) return SectionsFound;

    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      // The same as the field reads below, on the line as it stands in the buffer.
      SetText(LineHead, line);
      TakeBufferedLine(in, line);
    } else {
      ReadField(in, LineHead);
      SkipLine(in);
    }
    CheckIo(scan.failure);

    if (LineHead == SurfaceLineMarker) {
      ++SectionsFound;
      const std::int64_t SectionNumber = std::int64_t{DeclaredSectionCount} - SectionsFound + 1;
      WriteText(console, "Cross-Section ");
      WriteInteger(console, SectionNumber, 0);
      EndLine(console);
      CheckIo(scan.failure);
      CopySurfaceBlock(scan, SectionNumber);
    }
  }
}

void CopySurfaceBlock(const ScanChannels& scan, std::int64_t SectionNumber) {
  ReadChannel& in = scan.exportFile;
  WriteChannel& out = scan.pointFile;

  WriteMarkerLine(out, SectionNumber);
  CheckIo(scan.failure);

  TextField<kPointHeadLength> PointHead;
  for (;;) {
    // A block still open when the data ends closes there.
    const bool atEnd = AtEndOfFile(in);
    CheckIo(scan.failure);
    if (atEnd) return;

    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      const bool closing = line.substr(0, PointHead.chars.size()) == BlockEndMarker;
      if (!closing) WritePointLine(out, line);
      TakeBufferedLine(in, line);
      CheckIo(scan.failure);
      if (closing) return;
      continue;
    }

    // The same through the channel, for a line with a lone CR or a Ctrl-Z, or one longer than
    // the buffer holds.
    ReadField(in, PointHead);
    if (PointHead == BlockEndMarker) {
      SkipLine(in);
      CheckIo(scan.failure);
      return;
    }
    CopyPointLine(in, out, PointHead.View());
    CheckIo(scan.failure);
  }
}

}  // namespace veltra
