// One export of the batch into its outputs, read once: the one reader of the export (the tables'
// source of chunks, tables/keyword_source.h) gives its lines to the table pass and, through a
// bounded queue, to the reading of its blocks for the GeoPackage and the points table, on a
// thread of its own (layers/layer_pass.h). The outputs are a set (textio/output_set.h): each
// written to a temporary file beside its final name, and all renamed over their names only when
// the whole export has converted, or none: a failed export leaves every earlier output of those
// names as it was, and no temporary file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/geopackage_time.h"
#include "batch/options.h"
#include "batch/summary_line.h"
#include "batch/table_names.h"
#include "export/keyword_export.h"
#include "gpkg/coordinate_system.h"

namespace veltra::gpkg {
struct GeoPackage;
}  // namespace veltra::gpkg

namespace veltra::batch {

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
  bool strict = false;  // --strict: a warning fails its export
  // --into: the run's one GeoPackage, which the layers go into, each export's rows a part of
  // their own (gpkg/geopackage_parts.h), kept only when the export converts; `formats` then
  // holds kGpkgFormat, and the export's own set holds the other outputs. Null: each export's
  // own NAME.gpkg where asked for. The export's tables name it as their gpkgPath.
  gpkg::GeoPackage* into = nullptr;
  bool intoLastChangeClamped = false;  // its time was beyond the year 9999
};

struct ExportOutcome {
  bool converted = false;
  ExportSummary summary;  // when converted
  std::string error;      // when not: "FILE:LINE: message" or "FILE: message"
  // The warnings of the export, in the order of their lines, up to the point where it failed:
  // the first kKeptWarnings, and the count of them all.
  std::vector<ExportFault> warnings;
  std::int64_t warningCount = 0;
  // Converted into the run's GeoPackage: the profile names of its header, for the styles.
  std::vector<std::string> profileNames;
};

// Shown while an export converts, on a terminal only (progress.h).
struct Progress;

ExportOutcome ConvertExport(const ExportTables& tables, int threads, Progress* progress,
                            const ConversionSettings& settings = {});

}  // namespace veltra::batch
