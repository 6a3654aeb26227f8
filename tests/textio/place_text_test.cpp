#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/temp_files.h"
#include "textio/write_channel.h"

namespace veltra {
namespace {

// Text put together in place reaches the file only when the buffer is full, exactly as text
// written byte by byte does: a run that stops keeps the same bytes either way.
TEST(PlaceText, FillsTheBufferToItsEndBeforeWritingItOut) {
  testing::TempFolder folder;
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure, 16);
  CreateForWriting(channel, folder.File("out"));
  // Puts "abcdefg" with room for `bound` bytes.
  const auto put = [&](std::size_t bound) {
    char scratch[kMaxReserve];
    char* const out = PlaceText(channel, bound, scratch);
    std::memcpy(out, "abcdefg", 7);
    PlacedText(channel, out, out + 7, scratch);
  };
  put(12);  // room for 12: in the buffer
  put(12);  // 9 left: through the scratch area
  EXPECT_EQ(testing::ReadBytes(folder.File("out")), "");
  put(12);  // 2 left: they are filled before the buffer is written out
  EXPECT_EQ(testing::ReadBytes(folder.File("out")), "abcdefgabcdefgab");
  put(40);  // more than the whole buffer may take
  CloseChannel(channel);
  EXPECT_FALSE(HasFailed(failure));
  EXPECT_EQ(testing::ReadBytes(folder.File("out")), "abcdefgabcdefgabcdefgabcdefg");
}

}  // namespace
}  // namespace veltra
