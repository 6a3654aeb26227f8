// With --into FILE.gpkg, the one GeoPackage of a whole run: the layers of every export that
// converts, each export's rows a part of their own (gpkg/geopackage_parts.h) with its name in
// the column `source`. It is a set of outputs of its own (textio/output_set.h), apart from the
// sets of the exports' tables, which take their names as each export converts: its temporary
// FILE.gpkg.tmp beside it, its commit record FILE.gpkg.commit, committed after the last export
// when at least one went into it, so that an earlier FILE.gpkg stays as it was when the run
// cannot write the new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/table_names.h"
#include "gpkg/coordinate_system.h"
#include "gpkg/geopackage.h"
#include "textio/output_set.h"

namespace veltra::batch {

struct RunGeoPackage {
  RunGeoPackage() = default;
  ~RunGeoPackage();  // closes it, and removes its temporary unless it was committed
  RunGeoPackage(const RunGeoPackage&) = delete;
  RunGeoPackage& operator=(const RunGeoPackage&) = delete;

  std::string path;  // FILE.gpkg as given
  OutputSet set;
  gpkg::GeoPackage geoPackage;
  bool lastChangeClamped = false;  // the exports' time was beyond the year 9999
  int exports = 0;                 // converted into it
  // The profile names of the exports' headers in the order they came, each once: the shades of
  // the styles of the profiles' layers.
  std::vector<std::string> profileNames;
};

// The path of its commit record.
std::string RunRecordPathOf(const std::string& path);

// Finishes a commit of FILE.gpkg that a killed run left (as an export's own is finished);
// `note` what was done, `error` why the run cannot write FILE.gpkg now.
void FinishInterruptedRunCommit(const std::string& path, std::string& note, std::string& error);

// Creates the temporary and the GeoPackage in it with `system` and `lastChange` (the time of
// the run's GeoPackage). False with `error` (without the program's name) where that fails.
bool StartRunGeoPackage(RunGeoPackage& run, const std::string& path,
                        const gpkg::CoordinateSystem& system, const std::string& lastChange,
                        std::string& error);

// An export converted into it: its profiles among those of the styles.
void CountRunExport(RunGeoPackage& run, const std::vector<std::string>& profileNames);

// Writes the styles, finishes the GeoPackage and commits its set: false with `error` where that
// fails, or where another program has the earlier FILE.gpkg open (gpkg/database_in_use.h).
bool CommitRunGeoPackage(RunGeoPackage& run, std::string& error);

// The tables of `exportTables` as the messages of a run into FILE.gpkg name them: its
// GeoPackage that file.
ExportTables IntoTables(ExportTables exportTables, const std::string& path);

}  // namespace veltra::batch
