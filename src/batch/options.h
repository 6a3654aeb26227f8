// The command line of VELTRA_BATCH, read the way GNU programs read theirs:
//   VELTRA_BATCH [options] EXPORT...
//   -o DIR, --output DIR (also -oDIR, --output=DIR)   write the tables into DIR
//   -q, --quiet                                      no summary lines
//   -h, --help                                       usage on standard output
//   --version                                        name and version
//   --                                               ends the options
// Short options may be grouped (-qo DIR). An argument that does not start with "-" (or "-"
// alone) is an export, wherever it stands.
#pragma once

#include <string>
#include <vector>

namespace veltra::batch {

struct BatchOptions {
  std::string outputFolder;  // empty: each export's tables beside it
  bool quiet = false;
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

}  // namespace veltra::batch
