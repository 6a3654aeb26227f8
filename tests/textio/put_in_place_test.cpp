#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/temp_files.h"
#include "textio/write_channel.h"

namespace veltra {
namespace {

// Text put together in place reaches the file only when the buffer is full, exactly as text
// written byte by byte does: a run that stops keeps the same bytes either way.
TEST(PutInPlace, FillsTheBufferToItsEndBeforeWritingItOut) {
  testing::TempFolder folder;
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure, 16);
  CreateForWriting(channel, folder.File("out"));
  const auto put = [](char* out) {
    std::memcpy(out, "abcdefg", 7);
    return out + 7;
  };
  PutInPlace(channel, 12, put);  // room for 12: in the buffer
  PutInPlace(channel, 12, put);  // 9 left: through the scratch area
  EXPECT_EQ(testing::ReadBytes(folder.File("out")), "");
  PutInPlace(channel, 12, put);  // 2 left: they are filled before the buffer is written out
  EXPECT_EQ(testing::ReadBytes(folder.File("out")), "abcdefgabcdefgab");
  PutInPlace(channel, 40, put);  // more than the whole buffer may take
  CloseChannel(channel);
  EXPECT_FALSE(HasFailed(failure));
  EXPECT_EQ(testing::ReadBytes(folder.File("out")), "abcdefgabcdefgabcdefgabcdefg");
}

}  // namespace
}  // namespace veltra
