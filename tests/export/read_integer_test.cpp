#include "export/read_integer.h"

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace veltra {
namespace {

TEST(ParseInteger, AcceptedAndRejectedTokens) {
  struct Row {
    const char* token;
    bool ok;
    std::int32_t value;
  } rows[] = {
      {"12", true, 12},
      {"+12", true, 12},
      {"0012", true, 12},
      {"-3", true, -3},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"$1F", true, 31},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"x1F", true, 31},
      {"X1F", true, 31},
      {"-$1F", true, -31},
      {"$FFFFFFFF", true, -1},  // two's complement
      {"$80000000", true, INT32_MIN},
      {"$000000001", true, 1},  // leading zeros beyond eight digits
      {"2147483648", false, 0},  // one past the range
      {"-2147483649", false, 0},
      {"$100000000", false, 0},  // more than 32 bits
      {"12abc", false, 0},
      {"12.0", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"+-1", false, 0},
      {"$G", false, 0},
      {"1e3", false, 0},
      {"0$1", false, 0},
  };
  for (const Row& row : rows) {
    const IntegerParse parsed = ParseInteger(row.token);
    EXPECT_EQ(parsed.status == IntegerStatus::Ok, row.ok) << row.token;
    if (row.ok) {
      EXPECT_EQ(parsed.value, row.value) << row.token;
    }
  }
}

// ReadInteger on a channel: what it skips, where its token ends, what it leaves unread.
TEST(ReadInteger, SkipsAcrossLinesAndStopsAtTheToken) {
  struct Row {
    std::string text;
    std::int32_t value;
    FailureKind failed;  // what the failure recorded is
    const char* rest;    // what the channel still holds
  } rows[] = {
      {"  12 sections\r\n", 12, FailureKind::None, " sections\r\n"},
      {"\r\n\t\r\n  7\r\nnext", 7, FailureKind::None, "\r\nnext"},
      {"", 0, FailureKind::None, ""},
      {"   \r\n  ", 0, FailureKind::None, ""},
      // Ctrl-Z ends the data before a number.
      {std::string("  \x1a 5"), 0, FailureKind::None, "\x1a 5"},
      {"12abc rest", 0, FailureKind::InvalidNumber, " rest"},
      // A token is at most 32 characters; the rest stays unread.
      {std::string(32, '0') + "99", 0, FailureKind::None, "99"},
  };
  testing::TempFolder folder;
  for (const Row& row : rows) {
    testing::WriteBytes(folder.File("in"), row.text);
    Failure failure;
    ReadChannel channel;
    InitReadChannel(channel, failure, 4);
    OpenForReading(channel, folder.File("in"));
    EXPECT_EQ(ReadInteger(channel), row.value) << row.text;
    EXPECT_EQ(failure.kind, row.failed) << row.text;
    std::string rest;
    for (int b; (b = PeekByte(channel)) >= 0; SkipByte(channel)) rest += static_cast<char>(b);
    EXPECT_EQ(rest, row.rest) << row.text;
  }
}

}  // namespace
}  // namespace veltra
