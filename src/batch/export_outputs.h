// The outputs of one export as one set (textio/output_set.h): the tables, the GeoPackage and the
// points table asked for, each written to a temporary beside its name and all taking their names
// together once the export has converted, or none. However the conversion ends, every channel is
// closed and the GeoPackage too, and on a failure the temporaries are removed.
#pragma once

#include <cstddef>
#include <string>

#include "batch/export_conversion.h"
#include "batch/table_names.h"
#include "gpkg/geopackage.h"
#include "textio/failure.h"
#include "textio/output_set.h"
#include "textio/write_channel.h"
#include "workbook/workbook.h"

namespace veltra::batch {

struct ExportOutputs {
  ExportOutputs();
  ~ExportOutputs();
  ExportOutputs(const ExportOutputs&) = delete;
  ExportOutputs& operator=(const ExportOutputs&) = delete;

  Failure tablesFailure;  // the record of both tables' channels
  Failure layerFailure;   // of the outputs of the layers: the GeoPackage, the points table, the
                          // workbook
  // A table not asked for goes to a channel that is never opened, which drops its text.
  WriteChannel csv, xyz, points, xlsx;
  gpkg::GeoPackage geoPackage;
  workbook::Workbook workbook;  // written in its private folder, copied into xlsx at the commit
  OutputSet set;
  bool undefinedSystem = false;  // the GeoPackage has no coordinate system
  bool lastChangeClamped = false;  // its time was beyond the year 9999
};

// Adds the outputs of `formats` to the set, in the order of the summary line (csv, xyz, gpkg,
// points, xlsx), their channels attached, the points table's header written, the GeoPackage
// created with its coordinate system and the workbook started. False with `error` set where the set refuses an output; a
// failure of the GeoPackage stops the pass (CheckIo on layerFailure).
bool StartExportOutputs(ExportOutputs& outputs, const ExportTables& tables, unsigned formats,
                        const ConversionSettings& settings, std::string& error);

// A failure of the GeoPackage writer as the failure of its output.
void RecordGeoPackageFailure(Failure& failure, const gpkg::Status& status, const std::string& path);

// A failure of the workbook writer as the failure of its output.
void RecordWorkbookFailure(Failure& failure, const workbook::Status& status, const std::string& path);

// The failure of a commit into a GeoPackage at `path` that another program has open (QGIS
// editing it, a script in a transaction), in the file the path's links lead to, where that
// program's later writes would be lost or a "-wal" of its played back into the new file; empty
// when none has it open.
std::string GeoPackageInUseText(const std::string& path);

// Finishes the GeoPackage, the points table and the workbook where asked for (a failure stops the
// pass), then commits the set: false with `error` set where that fails, or where another program
// has the earlier GeoPackage open (gpkg/database_in_use.h), which is then not replaced.
bool CommitExportOutputs(ExportOutputs& outputs, const ExportTables& tables, unsigned formats,
                         std::string& error);

}  // namespace veltra::batch
