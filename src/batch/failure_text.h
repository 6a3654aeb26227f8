// The message of a failed export on standard error, in the form compilers use:
//   VELTRA_BATCH: FILE:LINE: what was expected and what was found
//   VELTRA_BATCH: FILE: what failed
#pragma once

#include <string>

#include "batch/table_names.h"
#include "textio/failure.h"
#include "textio/output_set.h"

namespace veltra::batch {

// What happened, in words, with the system's own text in parentheses where it adds something:
// "the disk is full (No space left on device)", "it is a folder".
std::string ConditionText(platform::SystemError error);

// Without the program's name and the line end.
std::string FailureText(const Failure& failure, const ExportTables& tables);

// The same for the export's tables failing as a set: created, looked at, given to the disk or
// renamed (output_set.h).
std::string OutputSetFailureText(const OutputSetFailure& failure);

}  // namespace veltra::batch
