/*
 * Checks the reading of a surface point line into three doubles, and the message for a line that
 * cannot be read. Results are compared exactly, either with written-out doubles or with what the
 * converter's ParsePointLine makes of the same number texts. Refused lines are checked twice:
 * ParseSurfacePoint gives the field count and the status, and DescribeBadSurfacePoint turns the
 * same line into text for the user.
 */
#include "export/surface_point.h"

#include <gtest/gtest.h>

#include <string>

#include "export/point_file.h"

namespace veltra {
namespace {

TEST(ParseSurfacePoint, ReadsTheNumbersOfEveryLayout) {
  struct Row {
    std::string line;
    // Mostly hexadecimal, which names one double exactly and leaves no rounding to the compiler:
    // 0x1.b8p+6 is 1.71875 * 64 = 110, the value of "1.1e2".
    double x, y, z;
  } rows[] = {
      {"         1834512.7741, 412776.905312, 612.38", 0x1.bfe10c62b6ae8p+20,
       0x1.931a39f0a1be3p+18, 0x1.3230a3d70a3d7p+9},
      {"287415.33018742, 5912334.08127659, 371.82640917733", 0x1.18add521ca6aap+18,
       0x1.68dc38533a2bap+22, 0x1.73d38f8d45bf2p+8},
      {"      641207.52,     58330.17,   212.66", 0x1.3916f0a3d70a4p+19,
       0x1.c7b4570a3d70ap+15, 0x1.a951eb851eb85p+7},
      {"641207.52,58330.17,-4.70", 0x1.3916f0a3d70a4p+19, 0x1.c7b4570a3d70ap+15,
       -0x1.2cccccccccccdp+2},
      {"641207.52 58330.17 212.66", 0x1.3916f0a3d70a4p+19, 0x1.c7b4570a3d70ap+15,
       0x1.a951eb851eb85p+7},
      {"\t641207.52 ,\t58330.17\t, 212.66\t", 0x1.3916f0a3d70a4p+19, 0x1.c7b4570a3d70ap+15,
       0x1.a951eb851eb85p+7},
      {"1.1e2, +109.25E0, -.5e-1", 0x1.b8p+6, 0x1.b5p+6, -0x1.999999999999ap-5},
      {"., 7., e5", 0, 7, 0},  // the number reader's whole form: "." and "e5" read as zero
  };
  for (const Row& row : rows) {
    const PointNumbers numbers = ParseSurfacePoint(row.line);
    EXPECT_EQ(numbers.status, RealStatus::Ok) << row.line;
    EXPECT_EQ(numbers.count, 3) << row.line;
    EXPECT_EQ(numbers.XYZ[0], row.x) << row.line;
    EXPECT_EQ(numbers.XYZ[1], row.y) << row.line;
    EXPECT_EQ(numbers.XYZ[2], row.z) << row.line;
  }
}

// The converter reads its point lines with the blanks as the only separators; the same number
// texts must give the same doubles, whatever separates them here.
TEST(ParseSurfacePoint, GivesTheConvertersDoublesForTheSameTexts) {
  // Texts where rounding is hardest: the largest double, the smallest one above zero,
  // 9007199254740993, which is 2^53 + 1 and lies halfway between two doubles, and 1e-400, which is
  // too small for a double but still has to be Ok.
  const char* texts[][3] = {
      {"2018706.1929", "336002.300634", "745.16"},
      {"123456789012345678901234", "0.000000000000000000001", "-0"},
      {"1.7976931348623157e308", "4.9e-324", "2.2250738585072011e-308"},
      {"9007199254740993", "-123.456789012345678", "1e-400"},
      {"+.5", "-5.", "00000000000000000000012.5"},
  };
  for (const auto& text : texts) {
    const std::string blanks = std::string(text[0]) + " " + text[1] + " " + text[2];
    // The commas stand once directly behind a number and once after a blank, so both places are
    // covered.
    const std::string commas = std::string(text[0]) + ",  " + text[1] + " ," + text[2];
    const PointNumbers want = ParsePointLine("      " + blanks);
    // Checked first, since a failed reading by the converter would be no measure for the lines
    // below.
    ASSERT_EQ(want.status, RealStatus::Ok) << blanks;
    for (const std::string& line : {blanks, commas}) {
      const PointNumbers got = ParseSurfacePoint(line);
      EXPECT_EQ(got.status, RealStatus::Ok) << line;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(got.XYZ[i], want.XYZ[i]) << line << " #" << i;
    }
  }
}

TEST(ParseSurfacePoint, ReadsAFieldWholeWhateverItsLength) {
  // A 1 with 99 zeros, 100 characters in all. Cut at 64 characters it would read as 1e63, far
  // below the bound of 2^328 (about 5.5e98) checked at the end; read whole it is 1e99.
  const std::string x = "1" + std::string(99, '0');  // the converter's tokens stop at 64
  const PointNumbers numbers = ParseSurfacePoint(x + ", 2, 3");
  EXPECT_EQ(numbers.status, RealStatus::Ok);
  EXPECT_EQ(numbers.XYZ[0], ParseReal(x.data(), x.data() + x.size()).value);
  EXPECT_GT(numbers.XYZ[0], 0x1p+328);
}

TEST(ParseSurfacePoint, AnythingButThreeNumbersFails) {
  struct Row {
    std::string line;
    // Counts the fields that hold text, whether or not they are numbers, and goes on past three:
    // "x, y, None" gives 3. An empty field is not counted, so "1,,2,3" also gives 3 and fails by
    // its status alone.
    int count;
    // The first bad field from the left decides between Invalid and Overflow, and it goes before a
    // wrong count: "1e999, 2" is Overflow. A fourth field is counted but not read, so 1e999 in
    // that place gives Invalid.
    RealStatus status;
  } rows[] = {
      {"", 0, RealStatus::Invalid},
      {"    ", 0, RealStatus::Invalid},
      {"412776.9, 612.38", 2, RealStatus::Invalid},
      {"1 2 3 4", 4, RealStatus::Invalid},
      {"1, 2, 3, 4, 5, 6", 6, RealStatus::Invalid},
      {"1834520.5, 412780.1, None", 3, RealStatus::Invalid},
      {"x, y, None", 3, RealStatus::Invalid},
      {"1.2.3, 4, 5", 3, RealStatus::Invalid},
      {"1;2;3", 1, RealStatus::Invalid},
      {"1,,2,3", 3, RealStatus::Invalid},  // an empty field between two commas
      {", 1, 2, 3", 3, RealStatus::Invalid},
      {"1, 2, 3,", 3, RealStatus::Invalid},
      {"1, 2, 3 , ", 3, RealStatus::Invalid},
      {",", 0, RealStatus::Invalid},
      {"1e999, 2, 3", 3, RealStatus::Overflow},
      {"1, 2, -1e999", 3, RealStatus::Overflow},
      {"None, 1e999, 3", 3, RealStatus::Invalid},  // the first fault from the left
      {"1e999, None, 3", 3, RealStatus::Overflow},
      {"1e999, 2", 2, RealStatus::Overflow},
      {"1, 2, 3, 1e999", 4, RealStatus::Invalid},  // a fourth field is not read
  };
  for (const Row& row : rows) {
    const PointNumbers numbers = ParseSurfacePoint(row.line);
    EXPECT_EQ(numbers.count, row.count) << row.line;
    EXPECT_EQ(numbers.status, row.status) << row.line;
  }
}

// A bad field is named before a wrong count: "1, None" complains about None, while "1, 2" is told
// that it has two numbers. Quoted text is trimmed, the byte 0x7F is written as \x7F, and a quote
// is cut after 60 characters with "..." behind it, so the 71 characters of the last row do not
// fill the message.
TEST(DescribeBadSurfacePoint, SaysWhatWasExpectedAndQuotesWhatWasFound) {
  struct Row {
    std::string line;
    std::string message;
  } rows[] = {
      {"      412776.9, 612.38", "expected three numbers X, Y, Z, found 2: \"412776.9, 612.38\""},
      {"1 2 3 4", "expected three numbers X, Y, Z, found 4: \"1 2 3 4\""},
      {"612.38", "expected three numbers X, Y, Z, found 1: \"612.38\""},
      {"   ", "expected three numbers X, Y, Z, found an empty line"},
      {"  641207.52, 58330.17, None",
       "expected a number, found \"None\" in \"641207.52, 58330.17, None\""},
      {"x, y, None", "expected a number, found \"x\" in \"x, y, None\""},
      {"1, 2", "expected three numbers X, Y, Z, found 2: \"1, 2\""},
      {"1, None", "expected a number, found \"None\" in \"1, None\""},
      {"1e999, 2, 3", "number \"1e999\" beyond the range of a double in \"1e999, 2, 3\""},
      {", 1, 2, 3", "expected a number before the first \",\" in \", 1, 2, 3\""},
      {"1, , 2, 3", "expected a number between two \",\" in \"1, , 2, 3\""},
      {"1, 2, 3,  ", "expected a number after the last \",\" in \"1, 2, 3,\""},
      {"1\x7f, 2, 3", "expected a number, found \"1\\x7F\" in \"1\\x7F, 2, 3\""},
      {std::string(70, '7') + "x 1 2",
       "expected a number, found \"" + std::string(60, '7') + "...\" in \"" +
           std::string(60, '7') + "...\""},
  };
  for (const Row& row : rows) {
    // Ties the two functions together: a line that has a message must also be one that the parser
    // refuses.
    EXPECT_NE(ParseSurfacePoint(row.line).status, RealStatus::Ok) << row.line;
    EXPECT_EQ(DescribeBadSurfacePoint(row.line), row.message) << row.line;
  }
  // The reverse: a good line gives an empty message.
  EXPECT_EQ(DescribeBadSurfacePoint("1, 2, 3"), "");
}

}  // namespace
}  // namespace veltra
