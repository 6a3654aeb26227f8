// The command line of VELTRA_BATCH, read the way GNU programs read theirs:
//   VELTRA_BATCH [options] EXPORT...
//   -o DIR, --output DIR (also -oDIR, --output=DIR)   write the tables into DIR
//   -f LIST, --format LIST (also -fLIST, --format=LIST)  the outputs: csv, xyz, gpkg, points, xlsx
//   --crs EPSG:N, --crs FILE (also --crs=...)          the coordinate system of the layers
//   --into FILE.gpkg (also --into=FILE.gpkg)          every export's layers into one GeoPackage
//   -q, --quiet                                      no summary lines
//   --strict                                         a warning fails its export
//   -h, --help, /?                                   usage on standard output
//   --version                                        name and version
//   --                                               ends the options
// Short options may be grouped (-qo DIR); a long option may be shortened to any prefix that no
// other long option shares (--out DIR, --vers). An argument that does not start with "-" (or
// "-" alone) is an export, wherever it stands.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::batch {

// The outputs an export can be converted into.
enum OutputFormat : unsigned {
  kCsvFormat = 1,     // NAME.csv
  kXyzFormat = 2,     // NAME.xyz
  kGpkgFormat = 4,    // NAME.gpkg
  kPointsFormat = 8,  // NAME.points.csv
  kXlsxFormat = 16,   // NAME.xlsx
};
inline constexpr unsigned kDefaultFormats = kCsvFormat | kXyzFormat | kGpkgFormat;

struct BatchOptions {
  std::string outputFolder;  // empty: each export's tables beside it
  unsigned formats = kDefaultFormats;
  std::string crs;  // as given: "EPSG:N" or a file's path; empty: none given
  // --into: the one GeoPackage of the whole run, as given; empty: each export's own NAME.gpkg.
  // With it, `formats` names what is written beside each export (gpkg among them or not).
  std::string into;
  bool quiet = false;
  bool strict = false;  // --strict: a warning fails its export
  std::vector<std::string> exports;
};

enum class OptionsAction {
  Convert,     // convert `exports`
  Help,        // show the usage, status 0
  Version,     // show the name and version, status 0
  UsageError,  // show `error`, status 2
};

struct ParsedOptions {
  OptionsAction action = OptionsAction::Convert;
  BatchOptions options;
  std::string error;  // for UsageError: what is wrong, without the program's name
};

// `arguments` are those after the program's name.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The text of --help and --version, each line ending in LF.
std::string UsageText();
std::string VersionText();

// What a double-click on the program shows, with nothing dropped on it: how to use it.
std::string DropHereText();

namespace options_detail {

// The formats of a -f list ("csv,xyz"), or 0 with `error` set for a word that names none.
unsigned ParseFormats(std::string_view list, std::string& error);

// The long option that `written` (without its "--") names: the one of that whole name, else the
// only one it is a prefix of; `name` empty when there is none, and when there are several the
// candidates, in the order of `names`.
struct LongOptionMatch {
  std::string name;
  std::vector<std::string> candidates;
};
LongOptionMatch MatchLongOption(std::string_view written, std::span<const std::string_view> names);

}  // namespace options_detail

}  // namespace veltra::batch
