#include "profile/profile_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "export/point_file.h"
#include "profile/planar_distance.h"
#include "profile/read_real.h"
#include "profile/table_lines.h"
#include "textio/check_io.h"
#include "textio/text_field.h"

namespace veltra {

namespace {

// The label of a marker line is everything after its "s", so that sections numbered beyond four
// characters keep labels of their own.
using Label = TextField<255>;

}  // namespace

void WriteProfiles(RunState& run) {
  ReadChannel& in = run.reading;
  WriteChannel& csv = run.writing;
  WriteChannel& xyz = run.xyz;

  WriteCsvHeader(csv);
  EndLine(csv);
  CheckIo(run.failure);
  WriteXyzHeader(xyz);
  EndLine(xyz);
  CheckIo(run.failure);

  Label SectionLabel;  // empty until the first marker line
  Label PreviousLabel;
  bool inSection = false;  // no point written yet: the first point always opens a section
  double previousX = 0, previousY = 0;
  double Station = 0;
  PointTexts point{};  // the texts of X, Y and Z, shared by the two lines of a point
  bool sameLabel = false;  // SectionLabel equals PreviousLabel: kept up to date, not compared per point

  for (;;) {
    const bool atEnd = AtEndOfFile(in);
    CheckIo(run.failure);
    if (atEnd) return;

    // A whole line in the buffer is read from there (the same fields and numbers as the
    // channel reads below give), which spares the channel its work for every character.
    std::string_view line;
    const bool buffered = PeekBufferedLine(in, line);
    if (buffered ? !line.empty() && line[0] == kPointFileMarker
                 : PeekByte(in) == kPointFileMarker) {
      if (buffered) {
        const std::size_t length = std::min(line.size() - 1, SectionLabel.chars.size());
        std::memcpy(SectionLabel.chars.data(), line.data() + 1, length);
        SectionLabel.length = length;
        TakeBufferedLine(in, line);
      } else {
        ++in.next;
        ReadField(in, SectionLabel);
        SkipLine(in);
      }
      CheckIo(run.failure);
      sameLabel = SectionLabel.View() == PreviousLabel.View();
      continue;
    }

    // A point line: its three numbers from its own line. A line without any number (an empty
    // block line) writes nothing; one or two numbers are not a point.
    double XYZ[3];
    int count = 0;
    if (buffered) {
      count = ReadRealsOfLine(in, line, XYZ, 3);
      TakeBufferedLine(in, line);
    } else {
      while (count < 3 && ReadReal(in, XYZ[count])) ++count;
      SkipLine(in);
    }
    if (count > 0 && count < 3) RecordIoFailure(run.failure, kInvalidNumber);
    CheckIo(run.failure);
    if (count == 0) continue;
    const double X = XYZ[0], Y = XYZ[1], Z = XYZ[2];

    FormatPoint(point, X, Y, Z);
    WriteCsvPoint(csv, run.RiverName, run.ReachName, SectionLabel.View(), point);
    EndLine(csv);
    CheckIo(run.failure);

    if (!inSection || !sameLabel) {
      inSection = true;
      Station = 0;
      PreviousLabel = SectionLabel;
      sameLabel = true;
    } else {
      Station = AdvanceStation(Station, PlanarDistance(X, Y, previousX, previousY));
      if (std::isinf(Station)) RecordOverflow(run.failure);
      CheckIo(run.failure);
    }
    previousX = X;
    previousY = Y;

    WriteXyzPoint(xyz, SectionLabel.View(), point, Station);
    EndLine(xyz);
    CheckIo(run.failure);
  }
}

}  // namespace veltra
