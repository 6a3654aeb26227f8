// The writing pass: every point line of the intermediate point file becomes one line of the CSV
// table and one line of the XYZ table, with the Station, the plan distance along the section.
#pragma once

#include "run/run_state.h"

namespace veltra {

// Reads the intermediate file on the run's reading channel to its end; writes the CSV table on
// the writing channel and the XYZ table on the XYZ channel. A failed check stops the run. Runs on
// as many threads as the processors the process may use allow (PassThreadCount).
void WriteProfiles(RunState& run);

// The same on `threads` threads, the calling one included: with 1 no thread is started.
// The tables are the same bytes for every count, and so is what a failure stop leaves of them.
void WriteProfilesOnThreads(RunState& run, int threads);

}  // namespace veltra
