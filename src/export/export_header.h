// The header pass: three values from the first 31 lines of the export file, found by line and
// column alone.
//   line 21: columns 1-28 a label, then DeclaredSectionCount (ReadInteger); rest ignored
//   line 30: columns 1-12 a label, then RiverName to the end of the line
//   line 31: columns 1-11 a label, then ReachName to the end of the line
// Every other header line is passed over whole.
#pragma once

#include "run/run_state.h"

namespace veltra {

// Reads the header on the run's reading channel, which stands at the export's first line, and
// leaves it at the start of line 32, still open. A failed check stops the run.
void ReadExportHeader(RunState& run);

}  // namespace veltra
