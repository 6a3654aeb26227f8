// The scan pass: finds every surface-line block of the export file, shows its section number on
// the console and copies its lines into the intermediate point file.
//
// A block opens at a line whose first 17 characters are SurfaceLineMarker and closes at the first
// later line whose first 6 characters are BlockEndMarker (or at the end of the data). Every
// other line is examined for the marker and otherwise ignored.
#pragma once

#include <cstdint>
#include <string_view>

#include "run/run_state.h"

namespace veltra {

inline constexpr std::string_view SurfaceLineMarker = "    SURFACE LINE:";
inline constexpr std::string_view BlockEndMarker = "  END:";

// Reads the export on the run's reading channel (at its first line) to its end and writes the
// intermediate file on the writing channel. Counts SectionsFound on from 0.
void ScanExport(RunState& run);

// Copies the block whose marker line has just been passed, up to and including its closing
// line, which is consumed and not copied.
void CopySurfaceBlock(RunState& run, std::int64_t SectionNumber);

}  // namespace veltra
