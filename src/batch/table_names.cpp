#include "batch/table_names.h"

#include <map>

#include "textio/path_text.h"
#include "textio/platform.h"

namespace veltra::batch {

namespace {

using platform::kPathSeparator;
using platform::kPathSeparators;

// The form in which two paths that name one file (as far as their text shows) are equal: the
// separators alike, and the name as the file system compares names (on Windows without regard
// to letter case, in every script, and without trailing dots and blanks).
std::string Comparable(std::string_view path) {
  std::string written(path);
  for (char& c : written) {
    if (kPathSeparator != '/' && c == '/') c = kPathSeparator;
  }
  return platform::FileNameKey(written);
}

// The file name of a path, without its folder.
std::string_view FileNameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of(kPathSeparators);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The form in which two paths that name one file are equal: the identity of the file's folder
// with the file's own name, so that "a.txt", "./a.txt" and "sub/../a.txt" are one, or, for a
// folder that does not exist, the path as written.
std::string KeyOf(std::string_view path) {
  const std::string_view name = FileNameOf(path);
  std::string folder(path.substr(0, path.size() - name.size()));
  if (folder.empty()) folder = ".";
  platform::FileIdentity identity;
  if (!platform::IdentityOf(folder, identity)) return "path " + Comparable(path);
  return "folder " + std::to_string(identity.volume) + ":" + std::to_string(identity.index) + " " +
         Comparable(name);
}

// The file that writing the table writes: where its name is a symbolic link, the file the link
// leads to (as the set of outputs writes it), so that two tables of which one leads to the other
// are one.
std::string WrittenPath(const std::string& table) {
  std::string target;
  if (platform::FollowLinks(table, target)) return table;
  return target;
}

}  // namespace

std::string JoinedPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && kPathSeparators.find(path.back()) == std::string_view::npos)
    path += kPathSeparator;
  path += name;
  return path;
}

ExportTables TablesOf(std::string_view exportPath, std::string_view outputFolder) {
  const std::string_view fileName = FileNameOf(exportPath);
  const std::size_t dot = fileName.rfind('.');
  // A name that starts with its only dot (".profile") has no extension.
  const std::string_view name =
      dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
  const std::string_view folder = outputFolder.empty()
                                      ? exportPath.substr(0, exportPath.size() - fileName.size())
                                      : outputFolder;
  const std::string base = JoinedPath(folder, name);
  const std::string beside =
      std::string(exportPath.substr(0, exportPath.size() - fileName.size())) + std::string(name);
  return {std::string(exportPath), base + ".csv",  base + ".xyz",   base + ".gpkg",
          base + ".points.csv",    base + ".xlsx", beside + ".prj", base + ".commit"};
}

std::string ConflictOf(const std::vector<ExportTables>& plan) {
  std::map<std::string, const ExportTables*> writers;
  for (const ExportTables& tables : plan) {
    for (const std::string* table : {&tables.csvPath, &tables.xyzPath, &tables.gpkgPath,
                                     &tables.pointsPath, &tables.xlsxPath}) {
      const auto [at, added] = writers.emplace(KeyOf(WrittenPath(*table)), &tables);
      if (!added) {
        return "'" + at->second->exportPath + "' and '" + tables.exportPath +
               "' would both write '" + *table + "'";
      }
    }
  }
  const auto replaced = [](const ExportTables& exported, const ExportTables& by) {
    return "'" + exported.exportPath + "' would be replaced by a table of '" + by.exportPath + "'";
  };
  // An export that a table names, by its path or, through a link, as the file itself.
  std::map<platform::FileIdentity, const ExportTables*> exportFiles;
  for (const ExportTables& tables : plan) {
    const auto at = writers.find(KeyOf(tables.exportPath));
    if (at != writers.end()) return replaced(tables, *at->second);
    platform::FileIdentity identity;
    if (platform::IdentityOf(tables.exportPath, identity)) exportFiles.emplace(identity, &tables);
  }
  for (const ExportTables& tables : plan) {
    for (const std::string* table : {&tables.csvPath, &tables.xyzPath, &tables.gpkgPath,
                                     &tables.pointsPath, &tables.xlsxPath}) {
      platform::FileIdentity identity;
      if (!platform::IdentityOf(*table, identity)) continue;
      const auto at = exportFiles.find(identity);
      if (at != exportFiles.end()) return replaced(*at->second, tables);
    }
  }
  return {};
}

std::string IntoConflictOf(const std::vector<ExportTables>& plan, const std::string& into,
                           const std::string& record) {
  const std::string temporary = into + ".tmp";
  std::map<std::string, const std::string*> ours;
  for (const std::string* name : {&into, &temporary, &record})
    ours.emplace(KeyOf(WrittenPath(*name)), name);
  platform::FileIdentity intoIdentity;
  const bool intoExists = platform::IdentityOf(into, intoIdentity);
  for (const ExportTables& tables : plan) {
    const auto at = ours.find(KeyOf(tables.exportPath));
    platform::FileIdentity identity;
    if (at != ours.end() || (intoExists && platform::IdentityOf(tables.exportPath, identity) &&
                             identity == intoIdentity))
      return "'" + into + "' of --into is the export '" + tables.exportPath + "'";
    for (const std::string* table : {&tables.csvPath, &tables.xyzPath, &tables.gpkgPath,
                                     &tables.pointsPath, &tables.xlsxPath, &tables.commitPath}) {
      const auto clash = ours.find(KeyOf(WrittenPath(*table)));
      if (clash != ours.end())
        return "'" + *clash->second + "' of --into is also an output of '" + tables.exportPath +
               "', '" + *table + "'";
    }
  }
  return {};
}

}  // namespace veltra::batch
