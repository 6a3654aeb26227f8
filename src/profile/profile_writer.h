// The writing pass: every point line of the intermediate point file becomes one line of the CSV
// table and one line of the XYZ table, with the Station, the plan distance along the section.
#pragma once

#include "run/run_state.h"

namespace veltra {

// Reads the intermediate file on the run's reading channel to its end; writes the CSV table on
// the writing channel and the XYZ table on the XYZ channel. A failed check stops the run.
void WriteProfiles(RunState& run);

}  // namespace veltra
