// The scan pass: finds every surface-line block of the export file, shows its section number on
// the console and copies its lines into the intermediate point file.
//
// A block opens at a line whose first 17 characters are SurfaceLineMarker and closes at the first
// later line whose first 6 characters are BlockEndMarker (or at the end of the data). Every
// other line is examined for the marker and otherwise ignored.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/failure.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra {

inline constexpr std::string_view SurfaceLineMarker = "    SURFACE LINE:";
inline constexpr std::string_view BlockEndMarker = "  END:";

// The channels of the scan, all recording their failures in `failure`: the export (at its first
// line), the intermediate point file and the channel of the section lines (the console).
struct ScanChannels {
  ReadChannel& exportFile;
  WriteChannel& pointFile;
  WriteChannel& sectionLines;
  const Failure& failure;
};

// Reads the export to its end, shows "Cross-Section N" for every block, its number counted down
// from DeclaredSectionCount, and copies the block into the intermediate file. Returns the number
// of blocks found (SectionsFound). A failed check stops the pass.
std::int64_t ScanExport(const ScanChannels& scan, std::int32_t DeclaredSectionCount);

// Copies the block whose marker line has just been passed, up to and including its closing
// line, which is consumed and not copied.
void CopySurfaceBlock(const ScanChannels& scan, std::int64_t SectionNumber);

}  // namespace veltra
