#include "batch/table_names.h"

#include <map>

namespace veltra::batch {

namespace {

#if defined(_WIN32)
constexpr std::string_view kSeparators = "/\\:";
constexpr char kSeparator = '\\';
constexpr bool kFoldsCase = true;
#else
constexpr std::string_view kSeparators = "/";
constexpr char kSeparator = '/';
constexpr bool kFoldsCase = false;
#endif

// The form in which two paths that name one file (as far as their text shows) are equal.
std::string Comparable(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (kFoldsCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (kFoldsCase && c == '/') c = '\\';
  }
  return key;
}

}  // namespace

std::string_view FileNameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of(kSeparators);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

ExportTables TablesOf(std::string_view exportPath, std::string_view outputFolder) {
  const std::string_view fileName = FileNameOf(exportPath);
  const std::size_t dot = fileName.rfind('.');
  // A name that starts with its only dot (".profile") has no extension.
  const std::string_view name =
      dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
  std::string folder(outputFolder.empty() ? exportPath.substr(0, exportPath.size() - fileName.size())
                                          : outputFolder);
  if (!folder.empty() && kSeparators.find(folder.back()) == std::string_view::npos)
    folder += kSeparator;
  const std::string base = folder + std::string(name);
  return {std::string(exportPath), base + ".csv", base + ".xyz"};
}

std::string ConflictOf(const std::vector<ExportTables>& plan) {
  std::map<std::string, const ExportTables*> writers;
  for (const ExportTables& tables : plan) {
    for (const std::string* table : {&tables.csvPath, &tables.xyzPath}) {
      const auto [at, added] = writers.emplace(Comparable(*table), &tables);
      if (!added) {
        return "'" + at->second->exportPath + "' and '" + tables.exportPath +
               "' would both write '" + *table + "'";
      }
    }
  }
  for (const ExportTables& tables : plan) {
    const auto at = writers.find(Comparable(tables.exportPath));
    if (at != writers.end()) {
      return "'" + tables.exportPath + "' would be replaced by a table of '" +
             at->second->exportPath + "'";
    }
  }
  return {};
}

}  // namespace veltra::batch
