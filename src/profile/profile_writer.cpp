#include "profile/profile_writer.h"

#include <cmath>

#include "export/point_file.h"
#include "profile/planar_distance.h"
#include "profile/table_lines.h"
#include "textio/check_io.h"

namespace veltra {

namespace {

// The section test and the Station of the pass: the state one point line passes to the next.
struct Section {
  PointFileLabel PreviousLabel;
  // SectionLabel equals PreviousLabel: compared at each marker line rather than at each point.
  bool sameLabel = false;
  bool started = false;  // no point written yet: the first point always opens a section
  double previousX = 0, previousY = 0;
  double Station = 0;
};

void NewLabel(Section& section, const PointFileLabel& SectionLabel) {
  section.sameLabel = SectionLabel.View() == section.PreviousLabel.View();
}

// Opens a section at a point whose label differs from the last point's, else adds the plan
// distance from that point to the Station. Records an overflow when the Station is infinite.
void AdvanceSection(Section& section, const PointFileLabel& SectionLabel, double X, double Y,
                    Failure& failure) {
  if (!section.started || !section.sameLabel) {
    section.started = true;
    section.sameLabel = true;
    section.Station = 0;
    section.PreviousLabel = SectionLabel;
  } else {
    section.Station = AdvanceStation(section.Station,
                                     PlanarDistance(X, Y, section.previousX, section.previousY));
    if (std::isinf(section.Station)) RecordOverflow(failure);
  }
  section.previousX = X;
  section.previousY = Y;
}

void RecordStatus(Failure& failure, RealStatus status) {
  if (status == RealStatus::Invalid) RecordIoFailure(failure, kInvalidNumber);
  if (status == RealStatus::Overflow) RecordOverflow(failure);
}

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

  PointFileLabel SectionLabel;  // empty until the first marker line
  Section section;
  PointTexts point{};  // the texts of X, Y and Z, shared by the two lines of a point
  for (;;) {
    const bool atEnd = AtEndOfFile(in);
    CheckIo(run.failure);
    if (atEnd) return;

    // Marker line or point line: from the read buffer where the line stands whole there,
    // otherwise through the channel.
    PointNumbers numbers;
    bool marker;
    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      marker = IsMarkerLine(line);
      if (marker) {
        TakeMarkerLabel(line, SectionLabel);
        NewLabel(section, SectionLabel);
      } else {
        numbers = ParsePointLine(line);
        RecordStatus(run.failure, numbers.status);
      }
      TakeBufferedLine(in, line);
    } else {
      marker = ReadPointFileLine(in, SectionLabel, numbers);
      if (marker) NewLabel(section, SectionLabel);
    }
    CheckIo(run.failure);
    if (marker || numbers.count == 0) continue;
    const double X = numbers.XYZ[0], Y = numbers.XYZ[1], Z = numbers.XYZ[2];

    FormatPoint(point, X, Y, Z);
    WriteCsvPoint(csv, run.RiverName, run.ReachName, SectionLabel.View(), point);
    EndLine(csv);
    CheckIo(run.failure);

    AdvanceSection(section, SectionLabel, X, Y, run.failure);
    CheckIo(run.failure);

    WriteXyzPoint(xyz, SectionLabel.View(), point, section.Station);
    EndLine(xyz);
    CheckIo(run.failure);
  }
}

}  // namespace veltra
