#include "converter/error_report.h"

#include <gtest/gtest.h>

namespace veltra {
namespace {

Failure Io(int code, std::string path = "") {
  Failure f;
  f.kind = FailureKind::InOut;
  f.code = code;
  f.path = std::move(path);
  return f;
}

TEST(ErrorReport, MessagesByFailure) {
  Failure overflow;
  overflow.kind = FailureKind::Overflow;
  struct Row {
    Failure failure;
    const char* secondLine;
  } rows[] = {
      {Io(2), "The specified file was not found."},
      {Io(3, "out/dummy.out"), "Invalid file name - out/dummy.out."},
      {Io(3, "ends with a period."), "Invalid file name - ends with a period."},  // no second
      {Io(4), "Too many open files."},
      {Io(5), "File access denied."},
      {Io(106), "Invalid numeric input."},
      {Io(105), "I/O error 105."},
      {Io(28), "I/O error 28."},
      {overflow, "Floating point overflow."},
  };
  for (const Row& row : rows) {
    const std::string report = FormatErrorReport(row.failure, "VELTRA_2_CSV.exe", 0x002A00C4);
    const std::string first = std::string("Exception ") +
                              (row.failure.kind == FailureKind::Overflow ? "EOverflow"
                                                                         : "EInOutError") +
                              " in module VELTRA_2_CSV.exe at 002A00C4.\r\n";
    EXPECT_EQ(report, first + row.secondLine + "\r\n\r\n");
  }
}

TEST(ErrorReport, LocationIsEightUpperCaseHexDigits) {
  EXPECT_NE(FormatErrorReport(Io(2), "m", 0xABCDEF01).find(" at ABCDEF01.\r\n"), std::string::npos);
  EXPECT_NE(FormatErrorReport(Io(2), "m", 0x1F).find(" at 0000001F.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace veltra
