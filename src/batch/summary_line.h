// The summary line of a converted export: what it holds, where it went, what was passed over,
// how many warnings it gave, and the notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/table_names.h"
#include "export/keyword_export.h"

namespace veltra::batch {

// A block of a kind not known, passed over: its keyword as written and its line.
struct UnknownBlock {
  std::string keyword;
  std::uint64_t line = 0;
};

// What the summary line of a converted export tells.
struct ExportSummary {
  // The sections with ground points, each a section of the tables and of the points table; for
  // a GeoPackage without the tables, its cross-sections and their ground points.
  std::int64_t sections = 0;
  std::int64_t points = 0;
  std::int64_t sectionsWithoutSurface = 0;
  std::int64_t surfacesOutsideSections = 0;  // in the blocks of structures
  // Those by the kind of block they stand in (StructureBlockKind's order: other blocks, bridges and
  // culverts, inline structures, lateral structures, levees).
  std::int64_t surfacesOutsideByKind[kStructureBlockKinds] = {};
  unsigned written = 3;          // the outputs written (OutputFormat; by default the tables)
  bool noGroundPoints = false;   // the tables (and points table) asked for were left out
  bool undefinedSystem = false;  // the layers were written without a coordinate system
  bool lastChangeClamped = false;  // the GeoPackage's time was beyond the year 9999
  std::string system;        // the layers' system as the summary names it; empty: none
  std::string headerSystem;  // without a system, what the header says of one; empty: nothing
  // The profiles whose water elevations are in the table water_elevations alone: more than
  // cross_sections has wse_ columns for. 0: each has its column.
  std::int64_t profilesInTableOnly = 0;
  std::int64_t features = 0;     // in the GeoPackage's layers
  std::int64_t structures = 0;   // features of the GeoPackage's structures layer
  std::int64_t levees = 0;       // of its levees layer
  std::vector<UnknownBlock> unknownBlocks;  // the first ones, in their order
  std::int64_t unknownBlockCount = 0;       // all of them
  std::int64_t warnings = 0;                // every warning of the export
  // The sheets of the workbook after ground_points that its points go on in (ground_points_2,
  // ...): a sheet holds 1,048,576 rows.
  std::vector<std::string> continuedSheets;
};

// The summary line of a converted export, without its line end.
std::string SummaryLine(const ExportTables& tables, const ExportSummary& summary);

}  // namespace veltra::batch
