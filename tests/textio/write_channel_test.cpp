/*
 * Drives a WriteChannel against real paths and checks the bytes or the failure it leaves behind.
 * InitWriteChannel ties each channel to a Failure, then CreateForWriting opens the path, and text
 * goes through a buffer until a flush or CloseChannel. Errors are not returned by these calls but
 * collect in that Failure, which the checks read afterwards. The last test exercises Failure
 * without a channel.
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
    // Must precede both checks, since buffered bytes, and any error in writing them, may show only
    // here.
    CloseChannel(channel);
    EXPECT_FALSE(HasFailed(failure));
    // 12 at width 4 gives "  12" and then CR LF, six bytes through a buffer of three.
    EXPECT_EQ(testing::ReadBytes(folder.File("out")), std::string(row.expected) + "\r\n");
  }
}

TEST(WriteChannel, CreatingReplacesAndNothingAppends) {
  testing::TempFolder folder;
  // Longer than "new", so a file opened without truncation would keep a tail of it and fail the
  // exact comparison.
  testing::WriteBytes(folder.File("out"), "old content that is longer");
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure);
  CreateForWriting(channel, folder.File("out"));
  WriteText(channel, "new");
  CloseChannel(channel);
  EXPECT_EQ(testing::ReadBytes(folder.File("out")), "new");
}


TEST(WriteChannel, CreateFailures) {
  using platform::Condition;
  testing::TempFolder folder;
  const std::string longPath = testing::DeepPath(folder, 300);
  struct Row {
    std::string path;
    Condition condition;
  } rows[] = {
      {folder.File("no-such-folder/out.csv"), Condition::FolderNotFound},
      {folder.path.string(), Condition::IsFolder},
      {testing::DeepPath(folder, 5000), Condition::PathTooLong},  // beyond Linux's PATH_MAX
      {folder.File(std::string("out") + '\0' + ".csv"), Condition::InvalidName},  // not "out"
  };
  for (const Row& row : rows) {
    Failure failure;
    WriteChannel channel;
    InitWriteChannel(channel, failure);
    CreateForWriting(channel, row.path);
    EXPECT_EQ(failure.error.condition, row.condition) << row.path;
    // Compares whole strings, so a path cut at the embedded NUL would not match.
    EXPECT_EQ(failure.path, row.path);
  }
  // A name passed on as a C string would end at the NUL and create "out".
  EXPECT_FALSE(std::filesystem::exists(folder.File("out")));
  // A path of 300 bytes is no failure: the library sets no limit of its own.
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure);
  CreateForWriting(channel, longPath);
  WriteText(channel, "x");
  CloseChannel(channel);
  EXPECT_FALSE(HasFailed(failure));
  EXPECT_EQ(testing::ReadBytes(longPath), "x");
}

TEST(WriteChannel, FullDiskShowsAtFlushOrClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure, 16);
  CreateForWriting(channel, "/dev/full");
  WriteText(channel, "short");
  EXPECT_FALSE(HasFailed(failure));  // still in the buffer
  // 5 bytes are waiting and 30 more arrive, past the 16 the buffer holds, so this call has to
  // flush.
  WriteText(channel, "and now longer than the buffer");
  EXPECT_EQ(failure.error, (platform::SystemError{platform::Condition::DiskFull, 28}));  // ENOSPC
}

TEST(Failure, FirstRecordedFailureIsKept) {
  Failure failure;
  RecordInvalidNumber(failure);
  RecordIoFailure(failure, {platform::Condition::NotFound, 2}, "x");
  RecordOverflow(failure);
  EXPECT_EQ(failure.kind, FailureKind::InvalidNumber);
  // The later I/O failure must not leave its error or path beside the first kind.
  EXPECT_FALSE(failure.error);
  EXPECT_EQ(failure.path, "");
}

}  // namespace
}  // namespace veltra
