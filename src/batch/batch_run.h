// The whole of VELTRA_BATCH after the process is prepared: the command line, then every export
// in the order given, each into its own tables, the others still converted when one fails; a
// folder given stands for the exports in it. A closing line counts what was converted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gpkg/coordinate_system.h"
#include "textio/platform.h"

namespace veltra::batch {

// Returns the exit status: 0 when every export converted, 1 when at least one failed, 2 for a
// usage error (nothing converted).
int RunBatch(const std::vector<platform::ProgramArgument>& arguments);

namespace batch_run_detail {

// Whether a file of a folder given is taken for an export by its name: it ends in one of the
// extensions the field uses for exports, .sdf, .txt, .geo or .gis, in any letter case.
bool HasExportExtension(std::string_view name);

// Whether the file holds a block of an export: a header, a stream network or cross-sections
// (their keyword lines), or is UTF-16 text, which the conversion then tells how to save. A file
// that cannot be read counts as one too, so that its conversion reports why. A folder's file
// that holds none (a README.txt) is passed over.
bool HoldsExportBlock(std::string_view path);

// Whether a file's name is one the program writes, so that a file given by it is one of its own
// outputs and no export: a table, a GeoPackage, a points table or a workbook (.csv, .xyz, .gpkg,
// .xlsx, in any letter case), a temporary of one (.tmp), the earlier output a Windows run moves
// aside (.tmp.old), the record of a set's commit (.commit), and the files SQLite keeps beside a
// GeoPackage that a GIS program holds open (.gpkg-wal, .gpkg-shm, .gpkg-journal).
bool IsOwnOutputName(std::string_view name);

// Whether a file's name is that of a coordinate system's file (.prj, in any letter case), as the
// NAME.prj beside an export is: a file given by it is passed over, no export.
bool IsSystemFileName(std::string_view name);

// "N exports converted, M failed", the files of folders passed over and the outputs of the
// program's own given as exports, without a line end.
std::string ClosingLine(int converted, int failed, int passedOver, int ownOutputs = 0);

}  // namespace batch_run_detail

}  // namespace veltra::batch
