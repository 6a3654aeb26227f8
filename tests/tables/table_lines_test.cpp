#include "tables/table_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_files.h"

namespace veltra {
namespace {

// The lines of one point written to channels of the given buffer size, as the file holds them.
struct Written {
  std::string csv, xyz;
};
Written WritePoint(std::size_t capacity, std::string_view river, std::string_view reach,
                   std::string_view label) {
  testing::TempFolder folder;
  Failure failure;
  WriteChannel csv, xyz;
  InitWriteChannel(csv, failure, capacity);
  InitWriteChannel(xyz, failure, capacity);
  CreateForWriting(csv, folder.File("csv"));
  CreateForWriting(xyz, folder.File("xyz"));
  PointTexts point;
  FormatPoint(point, 512345.67, 4123456.7, -0.125);
  WriteCsvPoint(csv, river, reach, label, point);
  WriteXyzPoint(xyz, label, point, 12.5);
  CloseChannel(csv);
  CloseChannel(xyz);
  EXPECT_FALSE(HasFailed(failure));
  return {testing::ReadBytes(folder.File("csv")), testing::ReadBytes(folder.File("xyz"))};
}

// Each line in place in the buffer, through the scratch area at the buffer's end, and (names of
// some hundred characters) piece by piece: the same literal bytes every way.
TEST(TableLines, EveryWayOfWritingGivesTheLiteralLine) {
  const std::string longRiver(300, 'R'), longReach(280, 'r'), longLabel(255, 'L');
  struct Row {
    std::string river, reach, label;
  } rows[] = {
      {"North Creek", "Upper Reach", "  12"},
      {"", "", "   7"},
      {longRiver, longReach, "  12"},
      {"a", "b", longLabel},
  };
  for (const Row& row : rows) {
    const std::string csv = row.river + ", " + row.reach + "," + row.label +
                            " ,     512345.67 ,   4123456.70,   -0.13";
    const std::string xyz = row.label + "       512345.67     4123456.70  12.50     -0.13";
    for (const std::size_t capacity : {1u, 7u, 100u, 4096u}) {
      const Written written = WritePoint(capacity, row.river, row.reach, row.label);
      EXPECT_EQ(written.csv, csv) << row.river.size() << " buffer " << capacity;
      EXPECT_EQ(written.xyz, xyz) << row.label.size() << " buffer " << capacity;
    }
  }
}

TEST(TableLines, PutLinesInMemory) {
  PointTexts point;
  FormatPoint(point, -12345678901.5, 12345678901, 1e-40);
  char out[kMaxReserve];
  EXPECT_EQ(std::string(out, PutCsvPoint(out, "N", "U", "  12", point)),
            "N, U,  12 ,-12345678901.50 ,12345678901.00, 1.0E-0040");
  EXPECT_EQ(std::string(out, PutXyzPoint(out, "10000", point, 99.995000000000005)),
            "10000  -12345678901.50  12345678901.00  100.00   1.0E-0040");
}

}  // namespace
}  // namespace veltra
