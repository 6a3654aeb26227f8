// Before an export writes its outputs: the commit that a run killed (or a power loss) left
// half done on the same names, finished or given up as its record tells (textio/output_set.h).
#pragma once

#include <string>

#include "batch/table_names.h"

namespace veltra::batch {

struct InterruptedCommitCheck {
  std::string note;   // what was done, for standard error; empty: nothing was
  std::string error;  // why the export cannot be converted now; empty: it can
};

// The record at `tables.commitPath` taken for the export's four outputs, whichever of them are
// asked for now; `formats` (OutputFormat) names the first output asked for in a message.
InterruptedCommitCheck FinishInterruptedCommitOf(const ExportTables& tables, unsigned formats);

}  // namespace veltra::batch
