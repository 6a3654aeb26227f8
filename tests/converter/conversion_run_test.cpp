// The whole program, run as a user runs it: the built executable in a working folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include "support/temp_files.h"

namespace veltra {
namespace {

// An export of `blocks` sections with `points` points each, coordinates with up to three
// decimals: enough text that every table crosses its buffer several times.
std::string LargeExport(int blocks, int points) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> step(0, 9999);
  std::string text;
  for (int line = 1; line <= 31; ++line) {
    if (line == 21)
      text += "NUMBER OF CROSS-SECTIONS:   " + std::to_string(blocks) + "\r\n";
    else if (line == 30)
      text += "RIVER NAME: North Creek\r\n";
    else if (line == 31)
      text += "REACH NAME:Upper Reach\r\n";
    else
      text += "header line " + std::to_string(line) + "\r\n";
  }
  double x = 512000, y = 4123000;
  for (int b = 0; b < blocks; ++b) {
    text += "CROSS-SECTION:\r\n    SURFACE LINE:\r\n";
    for (int p = 0; p < points; ++p) {
      x += step(rng) / 1000.0;
      y += step(rng) / 700.0;
      char line[96];
      std::snprintf(line, sizeof line, "      %.3f, %.3f, %.2f\r\n", x, y, 90 + step(rng) / 997.0);
      text += line;
    }
    text += "  END:\r\nEND:\r\n";
  }
  return text + "END CROSS-SECTIONS:\r\n";
}

struct Outputs {
  std::string console, pointFile, csv, xyz;
};

Outputs RunIn(const testing::TempFolder& folder) {
  const std::string command = "cd '" + folder.path.string() +
                              "' && '" VELTRA_EXECUTABLE "' </dev/null >console.txt 2>report.txt";
  EXPECT_EQ(std::system(command.c_str()), 0) << testing::ReadBytes(folder.File("report.txt"));
  return {testing::ReadBytes(folder.File("console.txt")),
          testing::ReadBytes(folder.File("out/dummy.out")),
          testing::ReadBytes(folder.File("out/reach.csv")),
          testing::ReadBytes(folder.File("out/reach.xyz"))};
}

void Prepare(const testing::TempFolder& folder, const std::string& exportText) {
  std::filesystem::create_directories(folder.path / "exports");
  std::filesystem::create_directories(folder.path / "out");
  testing::WriteBytes(folder.File("VELTRA_2_CSV.txt"),
                      "exports/\r\nout/\r\nreach.txt\r\nreach\r\n");
  testing::WriteBytes(folder.File("exports/reach.txt"), exportText);
}

// The same export gives the same bytes in all three files and on the console: in another
// folder, and again in the same folder over the files of the first run.
TEST(ConversionRun, SameExportGivesTheSameBytes) {
  const std::string exportText = LargeExport(12, 1200);
  testing::TempFolder first, second;
  Prepare(first, exportText);
  Prepare(second, exportText);
  const Outputs a = RunIn(first);
  const Outputs b = RunIn(second);
  const Outputs c = RunIn(first);
  ASSERT_GT(a.csv.size(), 3 * 256 * 1024u);  // the tables did cross their buffers
  for (const Outputs* other : {&b, &c}) {
    EXPECT_EQ(other->console, a.console);
    EXPECT_TRUE(other->pointFile == a.pointFile) << "dummy.out differs";
    EXPECT_TRUE(other->csv == a.csv) << "the CSV table differs";
    EXPECT_TRUE(other->xyz == a.xyz) << "the XYZ table differs";
  }
}

// A settings line longer than any path is kept only as far as a path is refused anyway: the
// report names the path of its first 4 * 259 + 1 characters (no code page takes more than four
// bytes for a character), and the lines after it are read as ever.
TEST(ConversionRun, ALongSettingsLineIsKeptOnlyAsFarAsAPathCanReach) {
  testing::TempFolder folder;
  Prepare(folder, LargeExport(2, 5));
  testing::WriteBytes(folder.File("VELTRA_2_CSV.txt"),
                      std::string(1 << 20, 'x') + "\r\nout/\r\nreach.txt\r\nreach\r\n");
  const std::string command = "cd '" + folder.path.string() + "' && '" VELTRA_EXECUTABLE
                              "' </dev/null >console.txt 2>report.txt";
  EXPECT_NE(std::system(command.c_str()), 0);
  const std::string report = testing::ReadBytes(folder.File("report.txt"));
  EXPECT_EQ(report.substr(report.find('\n') + 1),
            "Invalid file name - " + std::string(4 * 259 + 1, 'x') + "reach.txt.\r\n\r\n");
}

#if defined(__linux__)
// An export that gives its data once (here /dev/stdin on a pipe, after the line the first wait
// takes) is refused before the header pass with the report of a file the run may not read, and
// no output file is made.
TEST(ConversionRun, AnExportThatIsAPipeIsRefusedBeforeTheFirstPass) {
  testing::TempFolder folder;
  Prepare(folder, LargeExport(2, 5));
  testing::WriteBytes(folder.File("VELTRA_2_CSV.txt"), "\r\nout/\r\n/dev/stdin\r\nreach\r\n");
  const std::string command = "cd '" + folder.path.string() +
                              "' && { echo; cat exports/reach.txt; } | '" VELTRA_EXECUTABLE
                              "' >console.txt 2>report.txt";
  EXPECT_NE(std::system(command.c_str()), 0);  // the failure stop's exit status, 1
  EXPECT_EQ(testing::ReadBytes(folder.File("console.txt")),
            "Reading /dev/stdin\r\nPress a key to continue...\r\n");
  const std::string report = testing::ReadBytes(folder.File("report.txt"));
  EXPECT_EQ(report.substr(report.find('\n') + 1), "File access denied.\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder.File("out/dummy.out")));
}

// A FIFO that no program writes is refused the same way, at once, instead of the run waiting at
// its opening for a writer (the timeout ends a run that waits: exit status 124).
TEST(ConversionRun, AnExportThatIsAFifoWithoutAWriterIsRefusedAtOnce) {
  testing::TempFolder folder;
  Prepare(folder, LargeExport(2, 5));
  std::filesystem::remove(folder.File("exports/reach.txt"));
  ASSERT_EQ(::mkfifo(folder.File("exports/reach.txt").c_str(), 0600), 0);
  const std::string command = "cd '" + folder.path.string() + "' && echo | timeout 20 '"
                              VELTRA_EXECUTABLE "' >console.txt 2>report.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the failure stop's
  const std::string report = testing::ReadBytes(folder.File("report.txt"));
  EXPECT_EQ(report.substr(report.find('\n') + 1), "File access denied.\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder.File("out/dummy.out")));
}
#endif

}  // namespace
}  // namespace veltra
