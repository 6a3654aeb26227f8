// The message of a failed export on standard error, in the form compilers use:
//   VELTRA_BATCH: FILE:LINE: what was expected and what was found
//   VELTRA_BATCH: FILE: what failed
// and of a warning, which costs an attribute or a geometry, not the export:
//   VELTRA_BATCH: FILE:LINE: warning: what was found; what is left empty
#pragma once

#include <cstdint>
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

// A warning at `line` of the export, and the line after the last one shown ("... and 312 more
// warnings"); without the program's name and the line end.
std::string WarningText(const ExportTables& tables, std::uint64_t line, const std::string& message);
std::string MoreWarningsText(const ExportTables& tables, std::int64_t more);

// An export whose warnings fail it (--strict).
std::string StrictFailureText(const ExportTables& tables, std::int64_t warnings);

}  // namespace veltra::batch
