/*
 * Checks which arguments make the converter show its help or version instead of converting, and
 * what those two texts must begin with, contain and end with.
 */
#include "converter/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra {
namespace {

TEST(ConverterCommandLine, OnlyHelpAndVersionAreRequests) {
  using Request = CommandLineRequest;
  const struct {
    std::vector<std::string> arguments;
    Request request;
  } rows[] = {
      {{}, Request::Convert},
      {{"reach.txt", "-x", "--helpme", "/h", "-help"}, Request::Convert},  // passed over
      {{"--help"}, Request::Help},
      {{"-h"}, Request::Help},
      {{"/?"}, Request::Help},
      {{"--version"}, Request::Version},
      {{"anything", "--version", "--help"}, Request::Version},  // the first request counts
  };
  for (const auto& row : rows) {
    std::string line;
    // The arguments are joined only to label a failing row; the first row has none and so shows an
    // empty label.
    for (const std::string& argument : row.arguments) line += argument + " ";
    EXPECT_EQ(RequestOf(row.arguments), row.request) << line;
  }
}

TEST(ConverterCommandLine, HelpPointsToTheBatchProgram) {
  const std::string help = ConverterHelpText();
  // With position 0, rfind tries no place but the start, so a result of 0 means the text begins
  // with this line; a usage line further down gives npos.
  EXPECT_EQ(help.rfind("Usage: VELTRA_2_CSV\n", 0), 0u);
  EXPECT_NE(help.find("VELTRA_2_CSV.txt"), std::string::npos);
  EXPECT_NE(help.find("use VELTRA_BATCH"), std::string::npos);
  EXPECT_EQ(ConverterVersionText().rfind("VELTRA_2_CSV ", 0), 0u);
  EXPECT_EQ(ConverterVersionText().back(), '\n');
}

}  // namespace
}  // namespace veltra
