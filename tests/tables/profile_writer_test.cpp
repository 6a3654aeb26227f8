#include "tables/profile_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace veltra {
namespace {

using testing::RunWritingPass;

constexpr const char* kCsvHead = "River, Reach, XS, X,Y, Z\r\n";
constexpr const char* kXyzHead = "XS X  Y  s  Z\r\n";

TEST(WriteProfiles, EmptyPointFileGivesHeaderLinesOnly) {
  const auto tables = RunWritingPass("");
  EXPECT_EQ(tables.csv, kCsvHead);
  EXPECT_EQ(tables.xyz, kXyzHead);
  EXPECT_EQ(tables.csv.size(), 26u);
  EXPECT_EQ(tables.xyz.size(), 15u);
}

TEST(WriteProfiles, WorkedExample) {
  const auto tables = RunWritingPass(
      "s  12\r\n      512345.67 4123456.7 101.25\r\n      512353.17 4123466.7 99.8\r\n",
      "North Creek", "Upper Reach");
  EXPECT_EQ(tables.csv, std::string(kCsvHead) +
                            "North Creek, Upper Reach,  12 ,     512345.67 ,   4123456.70,  101.25\r\n"
                            "North Creek, Upper Reach,  12 ,     512353.17 ,   4123466.70,   99.80\r\n");
  EXPECT_EQ(tables.xyz, std::string(kXyzHead) +
                            "  12       512345.67     4123456.70   0.00    101.25\r\n"
                            "  12       512353.17     4123466.70  12.50     99.80\r\n");
}

// One point per row: the XYZ line it gives after a marker "s   7".
TEST(WriteProfiles, NumberFieldsOfOnePoint) {
  struct Row {
    const char* point;
    const char* xyzLine;
  } rows[] = {
      {" 1 2 -3.5", "   7            1.00           2.00   0.00     -3.50"},
      {" 1 2 -0.004", "   7            1.00           2.00   0.00     -0.00"},
      {" 1 2 -0", "   7            1.00           2.00   0.00      0.00"},
      {" 1 2 0.125", "   7            1.00           2.00   0.00      0.13"},
      {" 1 2 -0.125", "   7            1.00           2.00   0.00     -0.13"},
      {" 1 2 2.675", "   7            1.00           2.00   0.00      2.67"},  // stored below
      {" 1 2 101.255", "   7            1.00           2.00   0.00    101.25"},
      {" 512345.125 2 3", "   7       512345.13           2.00   0.00      3.00"},
      {" 1 2 1e-40", "   7            1.00           2.00   0.00   1.0E-0040"},
      // Numbers wider than their fields push the rest of the line to the right.
      {" -12345678901.5 12345678901 123456",
       "   7  -12345678901.50  12345678901.00   0.00  123456.00"},
      // A point line whose first character is not a blank keeps it in X.
      {"5 2 3", "   7            5.00           2.00   0.00      3.00"},
      {"-5 2 3", "   7           -5.00           2.00   0.00      3.00"},
      // Numbers after the third are ignored.
      {" 1 2 3 4 junk", "   7            1.00           2.00   0.00      3.00"},
  };
  for (const Row& row : rows) {
    const auto tables = RunWritingPass(std::string("s   7\r\n") + row.point + "\r\n");
    EXPECT_EQ(tables.xyz, std::string(kXyzHead) + row.xyzLine + "\r\n") << row.point;
  }
}

TEST(WriteProfiles, CsvLinesWithEmptyNamesAndBlankLabels) {
  const auto tables = RunWritingPass("s   7\r\n      512345.67 4123456.7 101.25\r\n", "", "");
  EXPECT_EQ(tables.csv,
            std::string(kCsvHead) + ", ,   7 ,     512345.67 ,   4123456.70,  101.25\r\n");
}

TEST(WriteProfiles, StationIsThePolylineLengthWithinEachSection) {
  const auto tables = RunWritingPass(
      "s   1\r\n 0 0 1\r\n 3 4 1\r\n 3 4 1\r\n 6 8 1\r\n"  // repeated point adds 0
      "s   2\r\n 100 100 1\r\n"                          // a single-point section
      "s   3\r\ns   4\r\n 0 0 1\r\n 0 1 1\r\n"            // the second marker replaces the first
      "s   4\r\n 0 2 1\r\n"                              // the same label again: one section
      "s   5\r\n");                                      // a marker with no point writes nothing
  EXPECT_EQ(tables.xyz, std::string(kXyzHead) +
                            "   1            0.00           0.00   0.00      1.00\r\n"
                            "   1            3.00           4.00   5.00      1.00\r\n"
                            "   1            3.00           4.00   5.00      1.00\r\n"
                            "   1            6.00           8.00  10.00      1.00\r\n"
                            "   2          100.00         100.00   0.00      1.00\r\n"
                            "   4            0.00           0.00   0.00      1.00\r\n"
                            "   4            0.00           1.00   1.00      1.00\r\n"
                            "   4            0.00           2.00   2.00      1.00\r\n");
}

TEST(WriteProfiles, StationRoundingToOneHundredWidensItsLine) {
  const auto tables = RunWritingPass("s   1\r\n 0 0 0\r\n 99.99500000000001 0 0\r\n");
  EXPECT_EQ(tables.xyz, std::string(kXyzHead) +
                            "   1            0.00           0.00   0.00      0.00\r\n"
                            "   1          100.00           0.00  100.00      0.00\r\n");
}

TEST(WriteProfiles, WholeMarkerNumberIsTheLabel) {
  // Sections 10000 and 10001 keep labels of their own: the second one starts at Station 0.
  const auto tables = RunWritingPass("s10000\r\n 0 0 0\r\n 3 4 0\r\ns10001\r\n 6 8 0\r\n");
  EXPECT_EQ(tables.xyz, std::string(kXyzHead) +
                            "10000            0.00           0.00   0.00      0.00\r\n"
                            "10000            3.00           4.00   5.00      0.00\r\n"
                            "10001            6.00           8.00   0.00      0.00\r\n");
  // A label "0" is an ordinary label: the first point still opens a section.
  EXPECT_EQ(RunWritingPass("s0\r\n 3 4 0\r\n").xyz,
            std::string(kXyzHead) + "0            3.00           4.00   0.00      0.00\r\n");
}

TEST(WriteProfiles, LinesWithoutNumbersWriteNothing) {
  const auto tables = RunWritingPass("s   1\r\n 1 1 1\r\n\r\n      \r\n 2 1 1\r\n    \r\n");
  EXPECT_EQ(tables.xyz, std::string(kXyzHead) +
                            "   1            1.00           1.00   0.00      1.00\r\n"
                            "   1            2.00           1.00   1.00      1.00\r\n");
}

TEST(WriteProfiles, EveryBufferSizeGivesTheSameTables) {
  // Lines read in the buffer and lines left to the channel reads (a lone CR, a line longer than
  // the read-ahead), a token cut at 64 characters, tabs and NULs between numbers, labels of every
  // length; and names long enough that a CSV line no longer goes together in one piece.
  using namespace std::string_literals;
  const std::string pointFile =
      "s   1\r\n      512345.67 4123456.70 101.25\r\n\t2018706.1929\t336002.300634"s + '\0' +
      "745.16\r\n 1\r5 2 3\r\n" + std::string(5000, ' ') + "7 8 9\r\n " + std::string(64, '1') +
      "22 3\r\n\r\n    \r\ns12\r\n 99.995 -0.004 1e-40 junk\r\ns" +
      std::string(300, 'L') + "\n 1 2 3\n 4 5 6";
  for (const std::string& name : {std::string("North Creek"), std::string(300, 'N')}) {
    const auto expected = RunWritingPass(pointFile, name, "Upper Reach");
    // A lone CR separates numbers, like a blank.
    EXPECT_NE(expected.xyz.find("   1            1.00           5.00  6122495.44      2.00\r\n"),
              std::string::npos);
    for (const std::size_t reading : {1u, 5u, 8u, 64u, 4096u}) {
      for (const std::size_t writing : {1u, 16u, 100u, 4096u}) {
        for (const int threads : {1, 3}) {
          const auto tables =
              RunWritingPass(pointFile, name, "Upper Reach", {reading, writing}, threads);
          EXPECT_EQ(tables.csv, expected.csv)
              << "buffers " << reading << " and " << writing << ", threads " << threads;
          EXPECT_EQ(tables.xyz, expected.xyz)
              << "buffers " << reading << " and " << writing << ", threads " << threads;
        }
      }
    }
  }
}

// Many chunks of lines go through the workers at once; sections run across the chunks' edges,
// and the names or the labels are sometimes too long for the lines to be put together in place.
// Every step between two points is 1.25 long, so the Station of the k-th point of a section is
// exactly 1.25 k.
TEST(WriteProfiles, EveryThreadCountGivesTheSameTables) {
  std::string pointFile;
  std::vector<std::string> stations;  // the Station field of every point, as it must stand
  std::string label, previousLabel = "none";
  int k = 0;
  for (int i = 0; i < 20000; ++i) {
    if (i % 777 == 0) label = i % 2 ? std::string(255, 'L') : "   3";
    if (i % 5000 == 0) label = "  12";
    if (i % 777 == 0 || i % 5000 == 0) pointFile += "s" + label + "\r\n";
    pointFile += " " + std::to_string(512345.25 + i * 0.75) + " " + std::to_string(4123456.5 - i) +
                 (i % 1000 == 999 ? " 101.25\r\n \r\n" : " 101.25\r\n");
    k = label == previousLabel ? k + 1 : 0;
    previousLabel = label;
    char field[16];
    std::snprintf(field, sizeof field, "%5.2f", 1.25 * k);
    stations.push_back(field);
  }
  for (const std::string& name : {std::string("North Creek"), std::string(300, 'N')}) {
    const auto expected = RunWritingPass(pointFile, name, "Upper Reach", {}, 1);
    std::size_t at = expected.xyz.find('\n') + 1;  // past the header line
    for (std::size_t n = 0; n < stations.size(); ++n) {
      const std::size_t end = expected.xyz.find('\n', at);
      ASSERT_NE(end, std::string::npos) << "point " << n;
      const std::string line = expected.xyz.substr(at, end - at);
      // The Station stands before two blanks, the Z field "  101.25" and the CR.
      ASSERT_EQ(line.substr(line.size() - 11 - stations[n].size(), stations[n].size()),
                stations[n])
          << "point " << n << ": " << line;
      at = end + 1;
    }
    for (const int threads : {2, 4, 8}) {
      const auto tables = RunWritingPass(pointFile, name, "Upper Reach", {}, threads);
      EXPECT_EQ(tables.csv, expected.csv) << "threads " << threads;
      EXPECT_EQ(tables.xyz, expected.xyz) << "threads " << threads;
    }
  }
}

TEST(WriteProfilesDeathTest, PointsThatAreNotThreeNumbersStopTheRun) {
  struct Row {
    const char* pointFile;
    const char* report;
  } rows[] = {
      {"s   1\r\n 1 2\r\n 3 4 5\r\n", "EInOutError.*\r\nInvalid numeric input\\."},  // never merged
      {"s   1\r\n 1\r\n", "Invalid numeric input\\."},
      {"s   1\r\n 1 2 x\r\n", "Invalid numeric input\\."},
      {"s   1\r\n 1.5,2.5 1 1\r\n", "Invalid numeric input\\."},
      {"s   1\r\n 1e400 0 0\r\n", "EOverflow.*\r\nFloating point overflow\\."},
      {"s   1\r\n 0e5120 0 0\r\n", "EOverflow.*\r\nFloating point overflow\\."},
      {"s   1\r\n 1 1 1\r\n -1e308 -1.7e308 0\r\n 1.7e308 1e308 0\r\n",
       "EOverflow.*\r\nFloating point overflow\\."},  // the Station leaves the double range
      // The same in a section that opens after the first point of the pass's chunk of lines.
      {"s   1\r\n 1 1 1\r\ns   2\r\n -1e308 -1.7e308 0\r\n 1.7e308 1e308 0\r\n 1 1 1\r\n",
       "EOverflow.*\r\nFloating point overflow\\."},
  };
  for (const Row& row : rows) {
    for (const int threads : {1, 3}) {
      EXPECT_EXIT(RunWritingPass(row.pointFile, "R", "r", {}, threads),
                  ::testing::ExitedWithCode(1), row.report)
          << row.pointFile << " on threads: " << threads;
    }
  }
}

// A pass that stops leaves the same report and the same bytes in each table on one thread as on
// several, wherever the failure lies: in a point read from the buffer, in a point line longer
// than the read buffer (read through the channel, its failure recorded by the reading), or in a
// Station that overflows in a section opening inside a chunk; before and after many chunks.
TEST(WriteProfiles, AStopLeavesTheSameReportAndTablesOnEveryThreadCount) {
  std::string points;  // 5000 good points over sections of 700, the CSV table some 270 KB
  for (int i = 0; i < 5000; ++i) {
    if (i % 700 == 0) points += "s" + std::to_string(i / 700) + "\r\n";
    points += " " + std::to_string(512345.25 + i * 0.75) + " 4123456.5 101.25\r\n";
  }
  const std::string pad(300, ' ');  // longer than the read buffer below
  struct Row {
    std::string tail;
    FailureKind kind;
  } rows[] = {
      {" 1 2 x\r\n", FailureKind::InvalidNumber},
      {" 1" + pad + "2\r\n", FailureKind::InvalidNumber},       // two numbers
      {" 1" + pad + "2 word\r\n", FailureKind::InvalidNumber},  // a word
      {"s9\r\n -1e308 -1.7e308 0\r\n 1.7e308 1e308 0\r\n", FailureKind::Overflow},
  };
  for (const Row& row : rows) {
    for (const std::string& before : {std::string(" 1 1 1\r\n"), points}) {
      const std::string pointFile = before + row.tail + points;
      const testing::Buffers buffers{256, 4096};
      const testing::StoppedTables one = testing::RunWritingPassToItsStop(pointFile, buffers, 1);
      EXPECT_EQ(one.failure.kind, row.kind) << row.tail;
      if (before.size() > 100) {
        EXPECT_GT(one.onDisk.csv.size(), 200000u) << row.tail;
      }
      const testing::StoppedTables three = testing::RunWritingPassToItsStop(pointFile, buffers, 3);
      EXPECT_EQ(three.failure.kind, one.failure.kind) << row.tail;
      EXPECT_EQ(three.location, one.location) << row.tail;
      EXPECT_EQ(three.onDisk.csv, one.onDisk.csv) << row.tail;
      EXPECT_EQ(three.onDisk.xyz, one.onDisk.xyz) << row.tail;
    }
  }
}

}  // namespace
}  // namespace veltra
