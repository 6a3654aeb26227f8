/*
 * Turns the command line into a ParsedOptions: settings with the exports to convert, a request for
 * help or the version, or a usage error with its message. ParseOptions makes one pass from left to
 * right; long options go through MatchLongOption, format lists through ParseFormats, and a value
 * standing in the next argument through TakeFolder, which moves the shared index. The first bad
 * option ends the pass, while help and version are only noted and decided after it. The remaining
 * functions return fixed texts.
 */
#include "batch/options.h"

namespace veltra::batch {

namespace options_detail {

// A single candidate becomes `name` and the list is emptied, so the caller sees a name, several
// candidates, or neither for an unknown option. The names in kLongOptions all differ in their
// first letter, so `--v` is already `version`.
LongOptionMatch MatchLongOption(std::string_view written,
                                std::span<const std::string_view> names) {
  LongOptionMatch match;
  // Each name starts with the empty string, so without this test `--=x` would match them all and
  // be called ambiguous instead of unknown.
  if (written.empty()) return match;
  for (const std::string_view name : names) {
    if (name == written) return {std::string(name), {}};  // a whole name is never ambiguous
    if (name.starts_with(written)) match.candidates.emplace_back(name);
  }
  if (match.candidates.size() == 1) {
    match.name = match.candidates.front();
    match.candidates.clear();
  }
  return match;
}

// Returns the bits of all words in the list, or 0 with `error` set; a repeated word changes
// nothing. Words must match exactly, without blanks or capitals, and an empty one fails too:
// `csv,` leaves an empty word after its comma.
unsigned ParseFormats(std::string_view list, std::string& error) {
  unsigned formats = 0;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    if (word == "csv") {
      formats |= kCsvFormat;
    } else if (word == "xyz") {
      formats |= kXyzFormat;
    } else if (word == "gpkg") {
      formats |= kGpkgFormat;
    } else if (word == "points") {
      formats |= kPointsFormat;
    } else if (word == "xlsx") {
      formats |= kXlsxFormat;
    } else {
      error = word.empty() ? "option '--format' needs a list of csv, xyz, gpkg, points, xlsx"
                           : "unknown format '" + std::string(word) +
                                 "' (the formats are csv, xyz, gpkg, points, xlsx)";
      return 0;
    }
    if (comma == std::string_view::npos) return formats;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace options_detail

namespace {

// The long options, without their "--"; a new one goes into this list and into ParseOptions.
constexpr std::string_view kLongOptions[] = {"output", "format", "crs",  "into",
                                             "quiet",  "strict", "help", "version"};

// The folder of -o or --output: the rest of the argument, else the next one; empty for none.
std::string TakeFolder(const std::vector<std::string>& arguments, std::size_t& i,
                       std::string rest) {
  if (!rest.empty()) return rest;
  // The caller's index moves on, so its loop does not read the value again as an option or an
  // export; the value is taken even if it begins with a dash.
  if (i + 1 < arguments.size()) return arguments[++i];
  return {};
}

ParsedOptions UsageError(std::string error) {
  ParsedOptions parsed;
  parsed.action = OptionsAction::UsageError;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

// Later values replace earlier ones: `-f csv -f xyz` leaves xyz alone, whereas exports add up in
// their order. Options may also follow exports, until a bare `--`.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  BatchOptions& options = parsed.options;
  bool help = false, version = false, onlyExports = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!onlyExports && argument == "/?") {
      help = true;  // as Windows programs are asked for their help
    } else if (onlyExports || argument.size() < 2 || argument[0] != '-') {
      // An empty argument and a lone `-` land here too, since an option needs at least two
      // characters.
      options.exports.push_back(argument);
    } else if (argument == "--") {
      onlyExports = true;
    } else if (argument.rfind("--", 0) == 0) {
      // A long option may be shortened to any prefix that no other long option has.
      const std::size_t equals = argument.find('=');
      // The name ends at the first `=`, so a value may hold more of them; without one, `equals` is
      // npos and the whole argument is the name.
      const std::string written = argument.substr(0, equals);
      const options_detail::LongOptionMatch match =
          options_detail::MatchLongOption(std::string_view(written).substr(2), kLongOptions);
      // Tested before the empty name, which an ambiguous match has as well: the other order would
      // report it as unknown.
      if (!match.candidates.empty()) {
        std::string error = "option '" + written + "' is ambiguous; possibilities:";
        for (const std::string& candidate : match.candidates) error += " '--" + candidate + "'";
        return UsageError(error);
      }
      const std::string name = "--" + match.name;
      if (match.name.empty()) {
        return UsageError("unknown option '" + written + "'");
      } else if (name == "--output") {
        // "--output=" names no folder, and takes no next argument either.
        options.outputFolder = equals != std::string::npos ? argument.substr(equals + 1)
                                                           : TakeFolder(arguments, i, {});
        if (options.outputFolder.empty()) return UsageError("option '--output' needs a folder");
      } else if (name == "--format" || name == "--crs" || name == "--into") {
        const std::string value = equals != std::string::npos ? argument.substr(equals + 1)
                                                              : TakeFolder(arguments, i, {});
        if (name == "--into") {
          // A GeoPackage's name ends in .gpkg, as the standard has it: also what tells a later
          // run that the file is an output of this program's own.
          std::string lower = value;
          // Only the copy is lowered, and only A to Z, so the bytes of other UTF-8 letters stay as
          // they are; `options.into` keeps the spelling given.
          for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          }
          // The length test comes first so that `size() - 6` cannot wrap. The last test refuses an
          // extension without a name: in `dir/.gpkg`, 9 characters, the slash sits at 3, which is
          // 9 - 6.
          if (lower.size() <= 5 || !lower.ends_with(".gpkg") ||
              lower.find_last_of("/\\") == lower.size() - 6)
            return UsageError(
                value.empty()
                    ? std::string("option '--into' needs a GeoPackage's name, FILE.gpkg")
                    : "option '--into' takes a GeoPackage's name ending in .gpkg, not '" + value +
                          "'");
          options.into = value;
        } else if (name == "--crs") {
          if (value.empty()) return UsageError("option '--crs' needs EPSG:N or a file");
          options.crs = value;
        } else {
          std::string error;
          options.formats = options_detail::ParseFormats(value, error);
          if (options.formats == 0) return UsageError(error);
        }
      } else if (equals != std::string::npos) {
        // The options that take a value are handled above, so what is left are switches, and even
        // an empty `--quiet=` is refused.
        return UsageError("option '" + name + "' takes no value");
      } else if (name == "--quiet") {
        options.quiet = true;
      } else if (name == "--strict") {
        options.strict = true;
      } else if (name == "--help") {
        help = true;
      } else if (name == "--version") {
        version = true;
      }
    } else {
      // Letters may be run together: `-qo out` sets quiet, then takes the next argument as the
      // folder, and `-qoout` reads the folder from the rest.
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const char letter = argument[k];
        if (letter == 'q') {
          options.quiet = true;
        } else if (letter == 'h') {
          help = true;
        } else if (letter == 'o') {
          options.outputFolder = TakeFolder(arguments, i, argument.substr(k + 1));
          if (options.outputFolder.empty()) return UsageError("option '-o' needs a folder");
          // The rest of the argument was the folder; going on would read its letters as options.
          break;
        } else if (letter == 'f') {
          std::string error;
          options.formats =
              options_detail::ParseFormats(TakeFolder(arguments, i, argument.substr(k + 1)), error);
          if (options.formats == 0) return UsageError(error);
          break;
        } else {
          return UsageError(std::string("unknown option '-") + letter + "'");
        }
      }
    }
  }
  // Help wins over version, and both over a missing export, so `--help` alone is no error. A usage
  // error has already returned by now, wherever help stood.
  if (help) {
    parsed.action = OptionsAction::Help;
  } else if (version) {
    parsed.action = OptionsAction::Version;
  } else if (options.exports.empty()) {
    return UsageError("no export given");
  }
  return parsed;
}

// Kept in step by hand: a change to the options, the format words or the `--into` rule in
// ParseOptions needs its counterpart here.
std::string UsageText() {
  return "Usage: VELTRA_BATCH [OPTION]... EXPORT...\n"
         "Convert each cross-section EXPORT, read by its keywords, into a CSV table NAME.csv\n"
         "and an XYZ table NAME.xyz (NAME: the export's file name without its extension),\n"
         "one section per CROSS-SECTION block with its own STREAM ID, REACH ID and STATION,\n"
         "and into a GeoPackage NAME.gpkg with every part of the export as a GIS layer.\n"
         "An EXPORT that is a folder stands for its files ending in .sdf, .txt, .geo or .gis.\n"
         "\n"
         "  -o, --output=DIR  write the outputs into DIR (an existing folder);\n"
         "                    by default beside each export\n"
         "  -f, --format=LIST the outputs, a comma-separated list of csv (NAME.csv),\n"
         "                    xyz (NAME.xyz), gpkg (NAME.gpkg), points (NAME.points.csv,\n"
         "                    the ground points in plain CSV) and xlsx (NAME.xlsx, a\n"
         "                    workbook for Excel); by default csv,xyz,gpkg\n"
         "      --crs=EPSG:N  the coordinate system of the layers, by its EPSG or ESRI\n"
         "      --crs=ESRI:N  code, or by a file that describes it (WKT, a .prj,\n"
         "      --crs=FILE    PROJJSON); by default the one of NAME.prj beside the\n"
         "                    export, else none\n"
         "      --into=FILE   the layers of every export into the one GeoPackage FILE\n"
         "                    (its name ending in .gpkg), each row with its export's\n"
         "                    name in the column source; no NAME.gpkg is written,\n"
         "                    and -f names what is written beside each export\n"
         "                    (gpkg in it changes nothing)\n"
         "  -q, --quiet       print no summary lines\n"
         "      --strict      fail an export on any warning (a value that costs only\n"
         "                    an attribute or a geometry is otherwise a warning)\n"
         "  -h, --help, /?    display this help and exit\n"
         "      --version     output version information and exit\n"
         "\n"
         "The outputs of an export are replaced as one set, only once the whole export has\n"
         "converted. An export without ground points gets its GeoPackage alone.\n"
         "With --into, FILE.gpkg is replaced once, after the last export, holding every\n"
         "export that converted; all exports must share one coordinate system.\n"
         "Exit status: 0 when every export converted, 1 when one or more failed (the others\n"
         "are still converted), 2 for a usage error (nothing converted).\n"
         "\n"
         "Report problems to the VELTRA_2_CSV authors, with the export that shows them.\n";
}

// VELTRA_VERSION must expand to a string literal: adjacent literals are joined at compile time.
std::string VersionText() { return "VELTRA_BATCH " VELTRA_VERSION "\n"; }

std::string DropHereText() {
  return "VELTRA_BATCH converts cross-section exports into CSV and XYZ tables and GIS layers.\n"
         "\n"
         "To use it, drop export files or a folder of exports on this icon in Explorer:\n"
         "the outputs appear beside each export, NAME.csv, NAME.xyz and NAME.gpkg.\n"
         "From a console: VELTRA_BATCH --help\n";
}

}  // namespace veltra::batch
