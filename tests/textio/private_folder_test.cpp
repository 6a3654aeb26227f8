// The private folder of a library that writes its output by name (the workbook), POSIX backend:
// made in TMPDIR, else /tmp, of mode 700, a new name each time; its failure told with the
// condition; removed again when empty.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/platform.h"
#include "textio/posix/system_calls.h"

namespace veltra {
namespace {

namespace posix = platform::posix_detail;
using platform::Condition;

// TMPDIR for the rest of a scope.
struct TemporaryFolderVariable {
  explicit TemporaryFolderVariable(const std::string& value) {
    const char* before = std::getenv("TMPDIR");
    had = before != nullptr;
    if (had) saved = before;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~TemporaryFolderVariable() {
    if (had) {
      ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  bool had = false;
  std::string saved;
};

TEST(PrivateFolder, InTmpdirOfMode700AndNewEachTime) {
  testing::TempFolder folder;
  const TemporaryFolderVariable tmpdir(folder.path.string() + "//");
  std::string first, second;
  ASSERT_FALSE(platform::CreatePrivateFolder(first));
  ASSERT_FALSE(platform::CreatePrivateFolder(second));
  EXPECT_NE(first, second);
  EXPECT_EQ(std::filesystem::path(first).parent_path(), folder.path);
  struct stat info;
  ASSERT_EQ(::stat(first.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_FALSE(platform::RemoveFolder(first));
  EXPECT_FALSE(platform::RemoveFolder(second));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

// A TMPDIR that is not an absolute path is not taken: the folder goes into /tmp.
TEST(PrivateFolder, RelativeTmpdirGivesTmp) {
  const TemporaryFolderVariable tmpdir("relative/folder");
  std::string made;
  ASSERT_FALSE(platform::CreatePrivateFolder(made));
  EXPECT_EQ(made.rfind("/tmp/veltra-", 0), 0u) << made;
  EXPECT_FALSE(platform::RemoveFolder(made));
}

char* FullDisk(char*) {
  errno = ENOSPC;
  return nullptr;
}
int BusyRemove(const char*) {
  errno = ENOTEMPTY;
  return -1;
}

TEST(PrivateFolder, FailuresToldWithTheirCondition) {
  {
    testing::TempFolder folder;
    const TemporaryFolderVariable tmpdir(folder.File("missing"));
    std::string made;
    const platform::SystemError error = platform::CreatePrivateFolder(made);
    EXPECT_EQ(error.condition, Condition::FolderNotFound);
    EXPECT_EQ(error.number, ENOENT);
    EXPECT_TRUE(made.empty());
  }
  {
    const testing::ReplacedCall mkdtemp(posix::Calls().mkdtemp, FullDisk);
    std::string made;
    const platform::SystemError error = platform::CreatePrivateFolder(made);
    EXPECT_EQ(error.condition, Condition::DiskFull);
    EXPECT_EQ(error.number, ENOSPC);
  }
  {
    const testing::ReplacedCall rmdir(posix::Calls().rmdir, BusyRemove);
    EXPECT_EQ(platform::RemoveFolder("/tmp/x").number, ENOTEMPTY);
  }
}

}  // namespace
}  // namespace veltra
