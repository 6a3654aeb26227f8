/*
 * Readies the run's channels before any opens, so one CheckIo covers all.
 */
#include "converter/run_state.h"

namespace veltra {

void InitRunState(RunState& run) {
  InitReadChannel(run.reading, run.failure);
  InitWriteChannel(run.writing, run.failure);
  InitWriteChannel(run.xyz, run.failure);
}

}  // namespace veltra
