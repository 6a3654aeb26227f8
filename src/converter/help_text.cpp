/*
 * Turns the command line into a single request and supplies the text that main prints for it, so
 * that a help or version request exits before any conversion starts.
 */
#include "converter/help_text.h"

namespace veltra {

CommandLineRequest RequestOf(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Matching is exact and case-sensitive, and the first match wins: "--version -h" gives
    // Version, "x --help" gives Help, and "--HELP" is passed over.
    if (argument == "--help" || argument == "-h" || argument == "/?")
      return CommandLineRequest::Help;
    if (argument == "--version") return CommandLineRequest::Version;
  }
  return CommandLineRequest::Convert;
}

std::string ConverterHelpText() {
  return "Usage: VELTRA_2_CSV\n"
         "Convert one cross-section export of the fixed layout into a CSV table and an XYZ\n"
         "table, as the settings file VELTRA_2_CSV.txt in the current folder says:\n"
         "  line 1  the folder of the export, with its closing separator\n"
         "  line 2  the folder for the tables and dummy.out, with its closing separator\n"
         "  line 3  the file name of the export\n"
         "  line 4  the base name of the two tables\n"
         "The run waits for Enter twice. It takes no other arguments.\n"
         "\n"
         "  -h, --help, /?  display this help and exit\n"
         "      --version   output version information and exit\n"
         "\n"
         "Exit status: 0 when the tables are written, 1 when the run stops at a failure (its\n"
         "report on standard error).\n"
         "\n"
         "For exports as the modelling programs write them (header lines of any length, any\n"
         "number of exports at once), use VELTRA_BATCH: VELTRA_BATCH --help.\n";
}

// VELTRA_VERSION has to be a macro that expands to a string literal, because the three adjacent
// pieces are joined at compile time.
std::string ConverterVersionText() { return "VELTRA_2_CSV " VELTRA_VERSION "\n"; }

}  // namespace veltra
