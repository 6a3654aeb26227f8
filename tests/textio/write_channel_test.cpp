/*
 * Drives a buffered text writer against real files and checks the bytes on disk or the failure it
 * records. A Failure is tied to a channel by InitWriteChannel, then CreateForWriting, the write
 * calls and CloseChannel report through it, so the tests inspect that object instead of return
 * values. The last test exercises Failure alone, without a channel.
 */
#include "textio/write_channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "support/temp_files.h"

namespace veltra {
namespace {

TEST(WriteChannel, IntegersTextAndLineEnds) {
  struct Row {
    std::int64_t value;
    int width;
    const char* expected;
  } rows[] = {
      {12, 4, "  12"},
      {-5, 4, "  -5"},
      {0, 4, "   0"},
      {1234, 4, "1234"},
      {12345, 4, "12345"},  // the width is a minimum: never cut
      {-1000, 4, "-1000"},
      {7, 0, "7"},
      {-2147483648LL, 0, "-2147483648"},
      {std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808"},
  };
  testing::TempFolder folder;
  for (const Row& row : rows) {
    Failure failure;
    WriteChannel channel;
    InitWriteChannel(channel, failure, 3);  // tiny buffer: every write straddles a flush
    CreateForWriting(channel, folder.File("out"));
    WriteInteger(channel, row.value, row.width);
    EndLine(channel);
    CloseChannel(channel);
    EXPECT_FALSE(HasFailed(failure));
    // Compares raw bytes, so EndLine has to give CR LF on every platform.
    EXPECT_EQ(testing::ReadBytes(folder.File("out")), std::string(row.expected) + "\r\n");
  }
}

TEST(WriteChannel, CreatingReplacesAndNothingAppends) {
  testing::TempFolder folder;
  // The old text is longer than "new", so a file opened without truncation would keep a visible
  // tail.
  testing::WriteBytes(folder.File("out"), "old content that is longer");
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure);
  CreateForWriting(channel, folder.File("out"));
  WriteText(channel, "new");
  // Closing comes before reading because three bytes may still sit in the buffer.
  CloseChannel(channel);
  EXPECT_EQ(testing::ReadBytes(folder.File("out")), "new");
}


TEST(WriteChannel, CreateFailures) {
  testing::TempFolder folder;
  // 260 characters in all, a name the system would take: refused by its length alone.
  const std::string longPath = folder.File(std::string(259 - folder.path.string().size(), 'b'));
  struct Row {
    std::string path;
    int code;
  } rows[] = {
      {folder.File("no-such-folder/out.csv"), 3},
      {folder.path.string(), 5},
      {longPath, 3},
      {folder.File(std::string("out") + '\0' + ".csv"), 3},  // not "out"
  };
  for (const Row& row : rows) {
    // A fresh Failure per row is needed, since the first recorded one sticks.
    Failure failure;
    WriteChannel channel;
    InitWriteChannel(channel, failure);
    CreateForWriting(channel, row.path);
    EXPECT_EQ(failure.code, row.code) << row.path;
    EXPECT_EQ(failure.path, row.path);
  }
  EXPECT_EQ(longPath.size(), 260u);
  EXPECT_FALSE(std::filesystem::exists(longPath));
  // Cutting the path at its NUL would have created this file.
  EXPECT_FALSE(std::filesystem::exists(folder.File("out")));
}

TEST(WriteChannel, FullDiskShowsAtFlushOrClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure, 16);
  CreateForWriting(channel, "/dev/full");
  WriteText(channel, "short");
  EXPECT_FALSE(HasFailed(failure));  // still in the buffer
  // 5 buffered bytes plus these 30 exceed 16, forcing a flush that the device refuses.
  WriteText(channel, "and now longer than the buffer");
  EXPECT_EQ(failure.code, 28);  // ENOSPC
}

TEST(Failure, FirstRecordedFailureIsKept) {
  Failure failure;
  RecordIoFailure(failure, 106);
  RecordIoFailure(failure, 2, "x");
  RecordOverflow(failure);
  EXPECT_EQ(failure.kind, FailureKind::InOut);
  EXPECT_EQ(failure.code, 106);
  // Still empty: the later "x" is not merged into the first record.
  EXPECT_EQ(failure.path, "");
}

}  // namespace
}  // namespace veltra
