// The outputs of each export: for path/NAME.EXT, the tables NAME.csv and NAME.xyz, the GeoPackage
// NAME.gpkg, the plain points table NAME.points.csv and the workbook NAME.xlsx, in the output folder or beside the
// export; and NAME.prj beside the export, where its coordinate system may be kept. Paths are joined as written, with a separator added after a folder that
// has none; nothing is normalised.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltra::batch {

struct ExportTables {
  std::string exportPath;
  std::string csvPath;
  std::string xyzPath;
  std::string gpkgPath;
  std::string pointsPath;
  std::string xlsxPath;
  std::string prjPath;  // beside the export, whatever the output folder
  // The commit record of the outputs (textio/output_set.h), beside them: while they take their
  // names, and after a kill or a power loss until the next run finishes that.
  std::string commitPath;
};

// `name` in `folder`, with the system's separator between them where the folder ends in none; an
// empty folder is the current one (the name alone).
std::string JoinedPath(std::string_view folder, std::string_view name);

// `outputFolder` empty: beside the export.
ExportTables TablesOf(std::string_view exportPath, std::string_view outputFolder);

// Why the tables cannot be written as planned, or empty: two exports would write the same
// table, or an export would be replaced by a table of its own or another's. Two paths name one
// file when their folders are one folder (however the paths spell it: "a.txt", "./a.txt",
// "sub/../a.txt", a linked folder) and their file names are equal as the file system compares
// them (platform::FileNameKey: on Windows without regard to letter case in any script, and
// without trailing dots and blanks); a table that exists already and is an export's file itself,
// through a link, counts too. Where a folder does not exist, paths compare as written (on Windows
// as names are compared, "/" and "\" alike).
std::string ConflictOf(const std::vector<ExportTables>& plan);

// Why the one GeoPackage `into` of a run (--into) cannot be written as planned, or empty: it, its
// temporary or its commit record `record` is an output of an export (its tables, points table,
// workbook, GeoPackage or commit record, as ConflictOf compares them) or an export itself.
std::string IntoConflictOf(const std::vector<ExportTables>& plan, const std::string& into,
                           const std::string& record);

}  // namespace veltra::batch
