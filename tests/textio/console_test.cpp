#include "textio/console.h"

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace veltra {
namespace {

// The failure stop writes out the pending console text with its failures ignored; afterwards
// the console records into its own record again, not into one that no longer exists.
TEST(Console, PendingTextWrittenOutLeavesTheConsoleOnItsOwnRecord) {
  testing::TempFolder folder;
  Failure failure;
  RedirectConsole(failure, folder.File("console.txt"));
  WriteText(ConsoleOutput(), "pending");
  WritePendingConsoleText();
  EXPECT_EQ(ConsoleOutput().failure, &failure);
  CloseChannel(ConsoleOutput());
  EXPECT_EQ(testing::ReadBytes(folder.File("console.txt")), "pending");
  EXPECT_FALSE(HasFailed(failure));
}

}  // namespace
}  // namespace veltra
