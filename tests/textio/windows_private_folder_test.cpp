// The private folder of a library that writes its output by name (the workbook), Windows
// backend, under wine: made in the user's temporary folder, a new name each time, removed when
// empty; its failures told with their conditions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/replaced_call.h"
#include "textio/platform.h"
#include "textio/windows/system_calls.h"

namespace veltra {
namespace {

namespace windows = platform::windows_detail;
using platform::Condition;

TEST(WindowsPrivateFolder, InTheUsersTemporaryFolderNewEachTime) {
  wchar_t temporary[MAX_PATH + 1];
  ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temporary), 0u);
  std::string first, second;
  ASSERT_FALSE(platform::CreatePrivateFolder(first));
  ASSERT_FALSE(platform::CreatePrivateFolder(second));
  EXPECT_NE(first, second);
  const std::filesystem::path made = std::filesystem::u8path(first);
  EXPECT_TRUE(std::filesystem::is_directory(made));
  const std::u8string folder = std::filesystem::path(temporary).u8string();  // ends in "\\"
  EXPECT_EQ(made.u8string().substr(0, folder.size()), folder);
  EXPECT_EQ(made.filename().u8string().substr(0, 7), u8"veltra-");
  EXPECT_FALSE(platform::RemoveFolder(first));
  EXPECT_FALSE(platform::RemoveFolder(second));
  EXPECT_FALSE(std::filesystem::exists(made));
}

BOOL WINAPI FullDisk(LPCWSTR, LPSECURITY_ATTRIBUTES) {
  ::SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
// Another process has the first names: the next one is taken.
int gTaken = 0;
BOOL WINAPI TakenTwice(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
  if (gTaken < 2) {
    ++gTaken;
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  return ::CreateDirectoryW(name, security);
}

TEST(WindowsPrivateFolder, TakenNamesPassedOverFailuresTold) {
  {
    const testing::ReplacedCall create(windows::Calls().createDirectory, FullDisk);
    std::string made;
    const platform::SystemError error = platform::CreatePrivateFolder(made);
    EXPECT_EQ(error.condition, Condition::DiskFull);
    EXPECT_EQ(error.number, ERROR_DISK_FULL);
  }
  {
    const testing::ReplacedCall create(windows::Calls().createDirectory, TakenTwice);
    std::string made;
    ASSERT_FALSE(platform::CreatePrivateFolder(made));
    EXPECT_EQ(made.substr(made.size() - 2), "-2") << made;
    EXPECT_FALSE(platform::RemoveFolder(made));
  }
}

}  // namespace
}  // namespace veltra
