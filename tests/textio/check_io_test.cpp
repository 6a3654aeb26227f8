#include "textio/check_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace veltra {
namespace {

// The report's eight digits for a check at `line` of this file.
std::string LocationOf(unsigned line) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08X", CheckSiteLocation({__FILE__, line}));
  return std::string(" at ") + digits + "\\.";
}

// CheckIo takes its place from its caller: two checks on different lines stop with different
// digits, each those of its own line.
TEST(CheckIoDeathTest, ReportShowsTheLineOfTheCheckThatStopped) {
  Failure failure;
  RecordInvalidNumber(failure);
  EXPECT_EXIT(CheckIo(failure), ::testing::ExitedWithCode(1), LocationOf(__LINE__));
  EXPECT_EXIT(CheckIo(failure), ::testing::ExitedWithCode(1), LocationOf(__LINE__));
}

}  // namespace
}  // namespace veltra
