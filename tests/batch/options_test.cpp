/*
 * Checks how VELTRA_BATCH reads its command line, and the help and version texts it prints. Tables
 * of argument lists go through ParseOptions, and each row gives the expected action, error text or
 * option values. The tests take the formats and coordinate system, the single GeoPackage of
 * --into, and whole command lines in turn. Shortened long options are tested through ParseOptions
 * and also directly on MatchLongOption, with a made-up list of names.
 */
#include "batch/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::batch {
namespace {

// A format list becomes a set of bits, so order and repeats do not matter: "xyz,csv,xyz" gives
// kCsvFormat | kXyzFormat. An empty item, as after the comma in "csv,", is an error, and so is a
// list that is missing altogether. These errors say '--format' even where -f was written.
TEST(ParseOptions, FormatsAndCoordinateSystem) {
  struct Row {
    std::vector<std::string> arguments;
    // The expected bits; 0 in the rows with an error, where it is not compared.
    unsigned formats;
    std::string crs;
    std::string error;
  } rows[] = {
      {{"a.txt"}, kCsvFormat | kXyzFormat | kGpkgFormat, "", ""},
      {{"-f", "gpkg", "a.txt"}, kGpkgFormat, "", ""},
      {{"-fcsv,points", "a.txt"}, kCsvFormat | kPointsFormat, "", ""},
      {{"-f", "xlsx,points", "a.txt"}, kXlsxFormat | kPointsFormat, "", ""},
      {{"--format=xyz,csv,xyz", "a.txt"}, kCsvFormat | kXyzFormat, "", ""},
      {{"--form", "points", "a.txt"}, kPointsFormat, "", ""},  // a prefix of --format
      {{"--crs", "EPSG:26915", "a.txt"}, kDefaultFormats, "EPSG:26915", ""},
      {{"--cr=zone.prj", "a.txt"}, kDefaultFormats, "zone.prj", ""},
      {{"-f", "csv,shp", "a.txt"}, 0, "", "unknown format 'shp' (the formats are csv, xyz, gpkg, points, xlsx)"},
      {{"-f", "csv,", "a.txt"}, 0, "", "option '--format' needs a list of csv, xyz, gpkg, points, xlsx"},
      {{"a.txt", "-f"}, 0, "", "option '--format' needs a list of csv, xyz, gpkg, points, xlsx"},
      {{"--crs=", "a.txt"}, 0, "", "option '--crs' needs EPSG:N or a file"},
  };
  for (const Row& row : rows) {
    const ParsedOptions parsed = ParseOptions(row.arguments);
    // A row with an error text must end in UsageError with exactly that text, and its formats and
    // crs are left unchecked.
    if (!row.error.empty()) {
      EXPECT_EQ(parsed.action, OptionsAction::UsageError) << row.arguments.front();
      EXPECT_EQ(parsed.error, row.error) << row.arguments.front();
      continue;
    }
    // On failure this prints the parser's own error, which tells more than the arguments would.
    EXPECT_EQ(parsed.action, OptionsAction::Convert) << parsed.error;
    EXPECT_EQ(parsed.options.formats, row.formats) << row.arguments.front();
    EXPECT_EQ(parsed.options.crs, row.crs) << row.arguments.front();
  }
}

// --into names a GeoPackage, FILE.gpkg, in any letter case; its GNU prefixes are those of
// every long option ("--i" is --into alone).
TEST(ParseOptions, IntoOneGeoPackage) {
  struct Row {
    std::vector<std::string> arguments;
    // The name as written, its letter case kept, or empty where --into is absent or refused. A
    // bare ".gpkg" is refused although it ends in the right letters, since nothing stands before
    // the extension.
    std::string into;
    std::string error;
  } rows[] = {
      {{"--into", "all.gpkg", "a.txt"}, "all.gpkg", ""},
      {{"--into=out/All.GPKG", "a.txt"}, "out/All.GPKG", ""},
      {{"--i", "all.gpkg", "a.txt", "b.txt"}, "all.gpkg", ""},
      {{"a.txt"}, "", ""},
      {{"--into", "all.sqlite", "a.txt"}, "",
       "option '--into' takes a GeoPackage's name ending in .gpkg, not 'all.sqlite'"},
      {{"--into=out/.gpkg", "a.txt"}, "",
       "option '--into' takes a GeoPackage's name ending in .gpkg, not 'out/.gpkg'"},
      {{"--into=", "a.txt"}, "", "option '--into' needs a GeoPackage's name, FILE.gpkg"},
      {{"a.txt", "--into"}, "", "option '--into' needs a GeoPackage's name, FILE.gpkg"},
  };
  for (const Row& row : rows) {
    const ParsedOptions parsed = ParseOptions(row.arguments);
    EXPECT_EQ(parsed.error, row.error) << row.arguments.front();
    // Compared in the error rows too, so a refused name must not be left in the options.
    EXPECT_EQ(parsed.options.into, row.into) << row.arguments.front();
  }
}

// Order matters in several rows. After "--" everything is an export, even "--help"; in "-qo out"
// the last letter of the group takes the next argument as its folder. An unknown option after
// --help still makes a usage error, while --help or --version needs no export.
TEST(ParseOptions, CommandLines) {
  struct Row {
    std::vector<std::string> arguments;
    OptionsAction action;
    std::string outputFolder;
    bool quiet;
    std::vector<std::string> exports;
    // Names the option by its full long name where a prefix was written, so "--qu=1" is reported
    // as '--quiet'; the short "-o" is reported as '-o'.
    std::string error;
  } rows[] = {
      {{"a.txt", "b.txt"}, OptionsAction::Convert, "", false, {"a.txt", "b.txt"}, ""},
      {{"-o", "out", "a.txt"}, OptionsAction::Convert, "out", false, {"a.txt"}, ""},
      {{"-oout", "a.txt"}, OptionsAction::Convert, "out", false, {"a.txt"}, ""},
      {{"--output", "out", "a.txt"}, OptionsAction::Convert, "out", false, {"a.txt"}, ""},
      {{"--output=out", "a.txt"}, OptionsAction::Convert, "out", false, {"a.txt"}, ""},
      {{"a.txt", "-q"}, OptionsAction::Convert, "", true, {"a.txt"}, ""},  // options anywhere
      {{"-qo", "out", "a.txt"}, OptionsAction::Convert, "out", true, {"a.txt"}, ""},
      {{"--quiet", "--", "-o", "--help"}, OptionsAction::Convert, "", true, {"-o", "--help"}, ""},
      {{"-"}, OptionsAction::Convert, "", false, {"-"}, ""},  // a file named "-"
      {{"-h"}, OptionsAction::Help, "", false, {}, ""},
      {{"a.txt", "--help", "--bogus"}, OptionsAction::UsageError, "", false, {"a.txt"},
       "unknown option '--bogus'"},
      {{"--help", "a.txt"}, OptionsAction::Help, "", false, {"a.txt"}, ""},
      {{"--version"}, OptionsAction::Version, "", false, {}, ""},
      {{}, OptionsAction::UsageError, "", false, {}, "no export given"},
      {{"-q"}, OptionsAction::UsageError, "", true, {}, "no export given"},
      {{"-x", "a.txt"}, OptionsAction::UsageError, "", false, {}, "unknown option '-x'"},
      {{"a.txt", "-o"}, OptionsAction::UsageError, "", false, {"a.txt"},
       "option '-o' needs a folder"},
      {{"--output=", "a.txt"}, OptionsAction::UsageError, "", false, {}, 
       "option '--output' needs a folder"},
      // A folder given before does not stand for the one a later option lacks.
      {{"a.txt", "-o", "out", "--output"}, OptionsAction::UsageError, "", false, {"a.txt"},
       "option '--output' needs a folder"},
      {{"a.txt", "-oout", "-qo"}, OptionsAction::UsageError, "", true, {"a.txt"},
       "option '-o' needs a folder"},
      {{"--quiet=yes", "a.txt"}, OptionsAction::UsageError, "", false, {},
       "option '--quiet' takes no value"},
      // Long options shortened to a prefix, as GNU programs take them; "/?" as Windows asks.
      {{"--out", "out", "--q", "a.txt"}, OptionsAction::Convert, "out", true, {"a.txt"}, ""},
      {{"--o=out", "a.txt"}, OptionsAction::Convert, "out", false, {"a.txt"}, ""},
      {{"--vers"}, OptionsAction::Version, "", false, {}, ""},
      {{"--he", "a.txt"}, OptionsAction::Help, "", false, {"a.txt"}, ""},
      {{"/?"}, OptionsAction::Help, "", false, {}, ""},
      {{"--", "/?"}, OptionsAction::Convert, "", false, {"/?"}, ""},
      {{"--qu=1", "a.txt"}, OptionsAction::UsageError, "", false, {},
       "option '--quiet' takes no value"},
      {{"--=x", "a.txt"}, OptionsAction::UsageError, "", false, {}, "unknown option '--'"},
      {{"--outputs", "a.txt"}, OptionsAction::UsageError, "", false, {},
       "unknown option '--outputs'"},
  };
  for (const Row& row : rows) {
    const ParsedOptions parsed = ParseOptions(row.arguments);
    std::string line;
    // The whole line labels a failure here, because one row has no arguments and front() on an
    // empty vector is undefined.
    for (const std::string& argument : row.arguments) line += argument + " ";
    EXPECT_EQ(parsed.action, row.action) << line;
    EXPECT_EQ(parsed.error, row.error) << line;
    // After a usage error the options are not compared, so the folder, quiet and export columns of
    // such rows check nothing.
    if (row.action == OptionsAction::UsageError) continue;
    EXPECT_EQ(parsed.options.outputFolder, row.outputFolder) << line;
    EXPECT_EQ(parsed.options.quiet, row.quiet) << line;
    EXPECT_EQ(parsed.options.exports, row.exports) << line;
  }
}

// With several long options sharing a prefix, as the options to come will: the whole name wins,
// a prefix of one is that one, a prefix of several names them all.
TEST(ParseOptions, LongOptionPrefixes) {
  // "format" stands before "form" on purpose of the test: a search that stopped at the first name
  // beginning with "form" would return the wrong one.
  const std::string_view names[] = {"crs", "csv", "format", "form"};
  const auto match = [&names](std::string_view written) {
    return options_detail::MatchLongOption(written, names);
  };
  EXPECT_EQ(match("cr").name, "crs");
  EXPECT_EQ(match("form").name, "form");
  EXPECT_EQ(match("forma").name, "format");
  EXPECT_EQ(match("c").name, "");
  // Two names fit, so none is chosen and both are listed, in the order of the array.
  EXPECT_EQ(match("c").candidates, (std::vector<std::string>{"crs", "csv"}));
  EXPECT_EQ(match("x").name, "");
  // No candidates and no name means an unknown option, which tells it apart from an ambiguous one.
  EXPECT_TRUE(match("x").candidates.empty());
  // An empty text begins every name, yet it must match none; "--=x" above is likewise an unknown
  // option.
  EXPECT_TRUE(match("").candidates.empty());
}

TEST(ParseOptions, HelpAndVersionTexts) {
  // With 0 as its start, rfind can match only at the beginning, so a result of 0 means that the
  // text starts with these words.
  EXPECT_EQ(UsageText().rfind("Usage: VELTRA_BATCH [OPTION]... EXPORT...\n", 0), 0u);
  EXPECT_NE(UsageText().find("  -o, --output=DIR"), std::string::npos);
  // Only the program's name and the closing line break are fixed, so a new version number does not
  // break the test.
  EXPECT_EQ(VersionText().rfind("VELTRA_BATCH ", 0), 0u);
  EXPECT_EQ(VersionText().back(), '\n');
}

}  // namespace
}  // namespace veltra::batch
