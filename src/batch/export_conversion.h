// One export of the batch into its outputs: the two tables, read by its keywords in one pass, and
// its GeoPackage and plain points table, read by its blocks in a second pass on a thread of its
// own beside the first. The outputs are a set (textio/output_set.h): each written to a temporary
// file beside its final name, and all renamed over their names only when the whole export has
// converted, or none: a failed export leaves every earlier output of those names as it was, and
// no temporary file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/options.h"
#include "batch/table_names.h"
#include "gpkg/coordinate_system.h"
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
  unsigned written = kCsvFormat | kXyzFormat;  // the outputs written (OutputFormat)
  bool noGroundPoints = false;     // the tables asked for were left out: no ground points
  bool undefinedSystem = false;    // the layers were written without a coordinate system
  std::string system;        // the layers' system as the summary names it; empty: none
  std::string headerSystem;  // without a system, what the header says of one; empty: nothing
  std::int64_t features = 0;       // in the GeoPackage's layers
  std::int64_t unknownBlocks = 0;  // blocks of a kind the layers do not know, passed over
  // The sheets of the workbook after ground_points that its points go on in (ground_points_2,
  // ...): a sheet holds 1,048,576 rows.
  std::vector<std::string> continuedSheets;
  // The profiles whose water elevations are in the table water_elevations alone: more than
  // cross_sections has wse_ columns for. 0: each has its column.
  std::int64_t profilesInTableOnly = 0;
};

// What an export is converted into.
struct ConversionSettings {
  unsigned formats = kDefaultFormats;
  // The system of --crs; `given` false: none given, NAME.prj beside the export gives it if it
  // is there (read by ConvertExport).
  bool systemGiven = false;
  gpkg::CoordinateSystem system;
  // gpkg_contents' last_change; empty: the export's modification time.
  std::string lastChange;
  // The same time as Unix seconds (SOURCE_DATE_EPOCH), the workbook's creation time; -1: the
  // export's modification time.
  std::int64_t fixedTime = -1;
};

struct ExportOutcome {
  bool converted = false;
  ExportSummary summary;  // when converted
  std::string error;      // when not: "FILE:LINE: message" or "FILE: message"
};

// Shown while an export converts, on a terminal only (progress.h).
struct Progress;

ExportOutcome ConvertExport(const ExportTables& tables, int threads, Progress* progress,
                            const ConversionSettings& settings = {});

// The time as gpkg_contents has it ("2027-01-02T03:04:05.000Z") of `unixSeconds`.
std::string GeoPackageTime(std::int64_t unixSeconds);

// The summary line of a converted export, without its line end.
std::string SummaryLine(const ExportTables& tables, const ExportSummary& summary);

}  // namespace veltra::batch
