// One export of the batch into its two tables, read by its keywords in one pass. The tables are
// a set of outputs (textio/output_set.h): each written to a temporary file beside its final
// name, and both renamed over their names only when the whole export has converted, or neither:
// a failed export leaves any earlier tables of those names as they were, and no temporary file
// behind.
#pragma once

#include <cstdint>
#include <string>

#include "batch/table_names.h"
#include "export/keyword_export.h"

namespace veltra::batch {

// What the summary line of a converted export tells.
struct ExportSummary {
  std::int64_t sections = 0;  // with a surface line, each a section of the tables
  std::int64_t points = 0;
  std::int64_t sectionsWithoutSurface = 0;
  std::int64_t surfacesOutsideSections = 0;  // in the blocks of structures: passed over
  // Those by the kind of block they stand in (StructureBlockKind's order: other blocks, bridges and
  // culverts, inline structures, lateral structures, levees).
  std::int64_t surfacesOutsideByKind[kStructureBlockKinds] = {};
  bool hasDeclaredCount = false;
  std::int64_t declaredCount = 0;
};

struct ExportOutcome {
  bool converted = false;
  ExportSummary summary;  // when converted
  std::string error;      // when not: "FILE:LINE: message" or "FILE: message"
};

// Shown while an export converts, on a terminal only (progress.h).
struct Progress;

ExportOutcome ConvertExport(const ExportTables& tables, int threads, Progress* progress);

// The summary line of a converted export, without its line end.
std::string SummaryLine(const ExportTables& tables, const ExportSummary& summary);

}  // namespace veltra::batch
