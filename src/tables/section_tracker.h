// The section rule of the tables: which point opens a section, its Station starting at 0, and
// which goes on with the section of the point before it, its Station summing on.
//   - A label heading (a marker line of the intermediate point file) opens a section at its next
//     point only when its label differs from the open section's: the same label goes on summing,
//     across other headings without points between them too.
//   - A section heading (a section of an export read by its keywords) opens a section at its next
//     point whatever its label: no Station is carried over from one section to the next.
//   - The first point of all opens a section.
// One tracker follows the headings and points of a pass in order: the writing thread's knows
// everything before it; a worker's starts at its chunk not knowing what came before, and says so
// (Unknown) until a heading or a point inside the chunk makes the rule's answer known.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/condensed_line.h"
#include "export/point_file.h"

namespace veltra {

enum class SectionOpening : std::uint8_t {
  Opens,    // the point opens a section: its Station is 0
  GoesOn,   // the point goes on with the open section
  Unknown,  // it depends on what came before the chunk (a worker's tracker only)
};

// A label as either source gives it: a marker line's (at most kMaxLabelLength characters) or a
// section heading's STATION (as long as a line of an export).
using SectionLabelText = TextField<kMaxExportLine>;
static_assert(kMaxExportLine >= kMaxLabelLength);

struct SectionTracker {
  SectionLabelText label;         // the label of the heading in force (empty before the first)
  SectionLabelText sectionLabel;  // the label of the open section
  bool known = true;            // what came before is known
  bool anySection = false;      // a section is open
  bool nextOpens = true;        // the next point opens a section (when known)
};

// A worker's tracker at a chunk whose first line comes under a heading with `label`.
inline SectionTracker TrackerAtChunk(std::string_view label) {
  SectionTracker tracker;
  SetText(tracker.label, label);
  tracker.known = false;
  return tracker;
}

inline void TakeLabelHeading(SectionTracker& tracker, std::string_view label) {
  SetText(tracker.label, label);
  if (tracker.known) tracker.nextOpens = !tracker.anySection || tracker.sectionLabel != label;
}

inline void TakeSectionHeading(SectionTracker& tracker, std::string_view label) {
  SetText(tracker.label, label);
  tracker.known = true;
  tracker.nextOpens = true;
}

inline SectionOpening TakePoint(SectionTracker& tracker) {
  // After any point the open section is the heading's: it opened there or already had its label.
  const SectionOpening opening = !tracker.known   ? SectionOpening::Unknown
                                 : tracker.nextOpens ? SectionOpening::Opens
                                                     : SectionOpening::GoesOn;
  if (opening != SectionOpening::GoesOn) SetText(tracker.sectionLabel, tracker.label.View());
  tracker.known = true;
  tracker.anySection = true;
  tracker.nextOpens = false;
  return opening;
}

}  // namespace veltra
