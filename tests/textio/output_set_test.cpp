// A set of outputs committed as one: through the seam of the POSIX backend, a failure and a
// signal at each fsync, each rename and at the putting back, and with real files the
// permissions, a symbolic link, a read-only output, a temporary replaced by another file, a
// second set on the same outputs and a temporary left by a killed run.
#include "textio/output_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/posix/system_calls.h"

namespace veltra {
namespace {

namespace posix = platform::posix_detail;
using testing::ReplacedCall;

// Two outputs, "a.csv" and "b.xyz", with earlier content "old a" and "old b" unless told.
struct OutputSetTest : ::testing::Test {
  testing::TempFolder folder;
  std::string a = folder.File("a.csv"), b = folder.File("b.xyz");

  void WriteEarlier() {
    testing::WriteBytes(a, "old a");
    testing::WriteBytes(b, "old b");
  }

  // Both outputs written through channels: "new a" and "new b".
  void WriteNew(OutputSet& set, Failure& failure) {
    ASSERT_TRUE(AddOutput(set, a));
    ASSERT_TRUE(AddOutput(set, b));
    for (std::size_t i = 0; i < 2; ++i) {
      WriteChannel channel;
      InitWriteChannel(channel, failure);
      AttachOutput(set, i, channel);
      WriteText(channel, i == 0 ? "new a" : "new b");
      CloseChannel(channel);
    }
    ASSERT_FALSE(HasFailed(failure));
  }

  std::vector<std::string> Contents() {
    std::vector<std::string> found;
    for (const std::string& path : {a, b}) {
      found.push_back(std::filesystem::exists(path) ? testing::ReadBytes(path) : "-");
    }
    return found;
  }

  // Nothing but the outputs (and what a test put there itself) is left in the folder.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
      const std::string name = entry.path().filename().string();
      if (name != "a.csv" && name != "b.xyz") names.push_back(name);
    }
    return names;
  }
};

// The calls of an entry counted from 1: which one fails and with what, at which a SIGTERM is
// raised before the call is made.
struct Injection {
  int calls = 0;
  int failAt = 0;
  int error = 0;
  int raiseAt = 0;
};
Injection gFsync, gRename;

bool Injected(Injection& injection) {
  ++injection.calls;
  if (injection.calls == injection.raiseAt) ::raise(SIGTERM);
  if (injection.calls != injection.failAt) return false;
  errno = injection.error;
  return true;
}

int CountedFsync(int fd) { return Injected(gFsync) ? -1 : ::fsync(fd); }
int CountedRenameat2(const char* from, const char* to, unsigned int flags) {
  return Injected(gRename) ? -1 : posix::SystemsOwnCalls().renameat2(from, to, flags);
}

// The commit makes, in this order: an fsync of each file, a rename of each (exchanged with its
// earlier file), an fsync of the folder. A failure at any of them leaves both earlier outputs
// and no temporary; a failure at a rename after the first puts the first back.
TEST_F(OutputSetTest, AFailureAtAnyStepOfTheCommitLeavesBothEarlierOutputs) {
  const struct {
    const char* what;
    Injection fsync;
    Injection rename;
    OutputStep step;
    bool onB;
  } rows[] = {
      {"fsync of a", {0, 1, EIO, 0}, {}, OutputStep::Sync, false},
      {"fsync of b", {0, 2, EIO, 0}, {}, OutputStep::Sync, true},
      {"fsync of the folder", {0, 3, EIO, 0}, {}, OutputStep::Sync, false},
      {"rename of a", {}, {0, 1, EACCES, 0}, OutputStep::Rename, false},
      {"rename of b", {}, {0, 2, EACCES, 0}, OutputStep::Rename, true},
  };
  for (const auto& row : rows) {
    WriteEarlier();
    OutputSet set;
    Failure failure;
    WriteNew(set, failure);
    ReplacedCall fsync(posix::Calls().fsync, CountedFsync);
    ReplacedCall rename(posix::Calls().renameat2, CountedRenameat2);
    gFsync = row.fsync;
    gRename = row.rename;
    EXPECT_FALSE(CommitOutputs(set)) << row.what;
    EXPECT_EQ(set.failure.step, row.step) << row.what;
    EXPECT_EQ(set.failure.path, row.onB ? b : a) << row.what;
    EXPECT_FALSE(set.failure.mixed) << row.what;
    EXPECT_EQ(Contents(), (std::vector<std::string>{"old a", "old b"})) << row.what;
    EXPECT_TRUE(Leftovers().empty()) << row.what;
  }
}

// Where a name had no file, the new output taken back leaves none there.
TEST_F(OutputSetTest, AFailedRenameTakesBackAnOutputThatHadNoEarlierFile) {
  testing::WriteBytes(b, "old b");
  OutputSet set;
  Failure failure;
  WriteNew(set, failure);
  ReplacedCall rename(posix::Calls().renameat2, CountedRenameat2);
  gRename = {0, 2, ENOSPC, 0};
  EXPECT_FALSE(CommitOutputs(set));
  EXPECT_EQ(Contents(), (std::vector<std::string>{"-", "old b"}));
  EXPECT_TRUE(Leftovers().empty());
}

// A set of three, the third written by its path (as a database file would be): when it cannot
// take its name, the two before it are put back, and the three names hold what they held.
TEST_F(OutputSetTest, ThreeOutputsTakeTheirNamesTogetherOrNotAtAll) {
  WriteEarlier();
  const std::string c = folder.File("c.gpkg");
  testing::WriteBytes(c, "old c");
  for (const bool thirdFails : {true, false}) {
    OutputSet set;
    Failure failure;
    WriteNew(set, failure);
    ASSERT_TRUE(AddOutput(set, c));
    testing::WriteBytes(TemporaryPathOf(set, 2), "new c");
    ReplacedCall rename(posix::Calls().renameat2, CountedRenameat2);
    gRename = {0, thirdFails ? 3 : 0, EBUSY, 0};
    EXPECT_EQ(CommitOutputs(set), !thirdFails);
    const std::string earlierOrNew = thirdFails ? "old" : "new";
    EXPECT_EQ(Contents(), (std::vector<std::string>{earlierOrNew + " a", earlierOrNew + " b"}));
    EXPECT_EQ(testing::ReadBytes(c), earlierOrNew + " c");
    if (thirdFails) {
      EXPECT_EQ(set.failure.path, c);
      EXPECT_EQ(gRename.calls, 5);  // three renames, two put back
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"c.gpkg"});
  }
}

// Only a failure of the putting back itself leaves a mix, and then the failure says what each
// name holds.
TEST_F(OutputSetTest, AFailedPuttingBackSaysWhatEachNameHolds) {
  WriteEarlier();
  OutputSet set;
  Failure failure;
  WriteNew(set, failure);
  ReplacedCall rename(posix::Calls().renameat2, [](const char* from, const char* to,
                                                   unsigned int flags) -> int {
    if (++gRename.calls >= 2) {  // b's rename, then a's putting back
      errno = gRename.calls == 2 ? EACCES : EIO;
      return -1;
    }
    return posix::SystemsOwnCalls().renameat2(from, to, flags);
  });
  gRename = {};
  EXPECT_FALSE(CommitOutputs(set));
  EXPECT_EQ(set.failure.path, b);
  EXPECT_EQ(set.failure.error, (platform::SystemError{platform::Condition::AccessDenied, EACCES}));
  EXPECT_TRUE(set.failure.mixed);
  EXPECT_EQ(set.failure.putBackError, (platform::SystemError{platform::Condition::IoError, EIO}));
  EXPECT_EQ(set.failure.holds, (std::vector<OutputHolds>{OutputHolds::New, OutputHolds::Earlier}));
  EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "old b"}));
}

// A signal during the commit waits until the set is whole, then ends the process as it asks:
// at a file's fsync, at each rename and at the folder's fsync both names hold the new outputs;
// at the putting back after a failed rename both hold the earlier ones. No temporary is left.
// Each row runs in a child process, which the signal ends.
TEST_F(OutputSetTest, ASignalDuringTheCommitWaitsUntilTheSetIsWhole) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const struct {
    const char* what;
    Injection fsync;
    Injection rename;
    const char* csv;
    const char* xyz;
  } rows[] = {
      {"fsync of a", {0, 0, 0, 1}, {}, "new a", "new b"},
      {"rename of a", {}, {0, 0, 0, 1}, "new a", "new b"},
      {"rename of b", {}, {0, 0, 0, 2}, "new a", "new b"},
      {"fsync of the folder", {0, 0, 0, 3}, {}, "new a", "new b"},
      {"putting back a", {}, {0, 2, EACCES, 3}, "old a", "old b"},
  };
  for (const auto& row : rows) {
    WriteEarlier();
    EXPECT_EXIT(
        {
          OutputSet set;
          Failure failure;
          WriteNew(set, failure);
          ReplacedCall fsync(posix::Calls().fsync, CountedFsync);
          ReplacedCall rename(posix::Calls().renameat2, CountedRenameat2);
          gFsync = row.fsync;
          gRename = row.rename;
          CommitOutputs(set);
          std::_Exit(5);  // the signal was lost
        },
        ::testing::KilledBySignal(SIGTERM), "")
        << row.what;
    EXPECT_EQ(Contents(), (std::vector<std::string>{row.csv, row.xyz})) << row.what;
    EXPECT_TRUE(Leftovers().empty()) << row.what;
  }
}

// A signal that comes while a temporary is being created waits until it is listed for removal:
// the process ends with no temporary left behind (a 0-byte one, before).
TEST_F(OutputSetTest, ASignalWhileATemporaryIsCreatedLeavesNoTemporary) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        OutputSet set;
        ReplacedCall lock(posix::Calls().flock, [](int fd, int operation) {
          ::raise(SIGTERM);
          return ::flock(fd, operation);
        });
        AddOutput(set, a);
        std::_Exit(5);  // the signal was lost
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(Leftovers().empty());
}

// An output written by its path by other means (as a database library writes its file) is
// committed like the others, by its identity: a temporary deleted and replaced by another file
// fails the set, and that file becomes nothing's output.
TEST_F(OutputSetTest, AnOutputWrittenByItsPathIsCommittedByItsIdentity) {
  WriteEarlier();
  for (const bool replaced : {false, true}) {
    OutputSet set;
    ASSERT_TRUE(AddOutput(set, a));
    ASSERT_TRUE(AddOutput(set, b));
    testing::WriteBytes(TemporaryPathOf(set, 0), "new a");
    if (replaced) {
      std::filesystem::remove(TemporaryPathOf(set, 1));
      testing::WriteBytes(TemporaryPathOf(set, 1), "foreign");
    } else {
      testing::WriteBytes(TemporaryPathOf(set, 1), "new b");
    }
    const bool committed = CommitOutputs(set);
    if (!replaced) {
      EXPECT_TRUE(committed);
      EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "new b"}));
      EXPECT_TRUE(Leftovers().empty());
      WriteEarlier();
      continue;
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(set.failure.step, OutputStep::Replaced);
    EXPECT_EQ(set.failure.path, b);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"old a", "old b"}));
    // The foreign file is not this set's to remove.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"b.xyz.tmp"});
    EXPECT_EQ(testing::ReadBytes(folder.File("b.xyz.tmp")), "foreign");
  }
}

// A replaced output keeps the permissions of the one it replaces; a new one gets the usual.
TEST_F(OutputSetTest, AReplacedOutputKeepsItsPermissions) {
  WriteEarlier();
  ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(b.c_str(), 0640), 0);
  OutputSet set;
  Failure failure;
  WriteNew(set, failure);
  ASSERT_TRUE(CommitOutputs(set));
  struct stat info;
  ASSERT_EQ(::stat(a.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(b.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A symbolic link at the final name stays; the file it leads to (here in another folder, by a
// relative link) takes the new output, and its temporary was beside that file.
TEST_F(OutputSetTest, AnOutputThatIsALinkIsReplacedThroughIt) {
  std::filesystem::create_directory(folder.path / "real");
  testing::WriteBytes(folder.File("real/a.csv"), "old a");
  std::filesystem::create_symlink("real/a.csv", a);
  testing::WriteBytes(b, "old b");
  OutputSet set;
  Failure failure;
  WriteNew(set, failure);
  EXPECT_EQ(TemporaryPathOf(set, 0), folder.File("real/a.csv.tmp"));
  ASSERT_TRUE(CommitOutputs(set));
  EXPECT_TRUE(std::filesystem::is_symlink(a));
  EXPECT_EQ(testing::ReadBytes(folder.File("real/a.csv")), "new a");
  EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "new b"}));
  EXPECT_FALSE(std::filesystem::exists(folder.File("real/a.csv.tmp")));
}

// A read-only output or a folder at a final name fails the set before anything is renamed.
TEST_F(OutputSetTest, AReadOnlyOutputOrAFolderFailsBeforeAnyRename) {
  const struct {
    bool folder;
    platform::Condition condition;
  } rows[] = {{false, platform::Condition::ReadOnly}, {true, platform::Condition::IsFolder}};
  for (const auto& row : rows) {
    testing::WriteBytes(a, "old a");
    if (row.folder) {
      std::filesystem::remove(b);
      std::filesystem::create_directory(b);
    } else {
      testing::WriteBytes(b, "old b");
      ASSERT_EQ(::chmod(b.c_str(), 0444), 0);
    }
    OutputSet set;
    Failure failure;
    WriteNew(set, failure);
    EXPECT_FALSE(CommitOutputs(set));
    EXPECT_EQ(set.failure.step, OutputStep::Check);
    EXPECT_EQ(set.failure.error, (platform::SystemError{row.condition, 0}));
    EXPECT_EQ(set.failure.path, b);
    EXPECT_EQ(testing::ReadBytes(a), "old a");
    EXPECT_TRUE(Leftovers().empty());
    if (row.folder) std::filesystem::remove(b);
    else ::chmod(b.c_str(), 0644);
  }
}

// A second set on the same outputs while the first is open fails at once, saying another run
// holds them; once the first is committed, and after a set given up, the outputs are free, and
// a temporary a killed run left is taken over, whatever it held.
TEST_F(OutputSetTest, OneSetAtATimeWritesTheSameOutputs) {
  testing::WriteBytes(folder.File("b.xyz.tmp"), "left by a killed run");
  OutputSet first;
  Failure failure;
  WriteNew(first, failure);
  OutputSet second;
  EXPECT_TRUE(AddOutput(second, folder.File("other.csv")));
  EXPECT_FALSE(AddOutput(second, b));
  EXPECT_EQ(second.failure.step, OutputStep::Create);
  EXPECT_EQ(second.failure.error, (platform::SystemError{platform::Condition::Busy, 0}));
  EXPECT_EQ(second.failure.path, b);
  DiscardOutputs(second);
  ASSERT_TRUE(CommitOutputs(first));
  EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "new b"}));

  OutputSet abandoned;
  ASSERT_TRUE(AddOutput(abandoned, a));
  DiscardOutputs(abandoned);
  OutputSet third;
  ASSERT_TRUE(AddOutput(third, a));
  EXPECT_TRUE(CommitOutputs(third));
  EXPECT_EQ(testing::ReadBytes(a), "");
  EXPECT_TRUE(Leftovers().empty());
}

// During the commit the earlier output, exchanged to the temporary's name, is still this set's:
// another set cannot take it over as its temporary, and the putting back finds it whole; so too
// where this process may write the earlier output but not read it (mode 200: its opening for
// reading fails).
std::string gTemporaryOfA;
std::string gOutputA;
platform::SystemError gTakeOver;

class AnEarlierOutput : public OutputSetTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AnEarlierOutput, AtTheTemporarysNameIsNotTakenOver) {
  WriteEarlier();
  gOutputA = a;
  ReplacedCall open(posix::Calls().open, GetParam() ? posix::SystemsOwnCalls().open
                                                    : [](const char* path, int flags,
                                                         mode_t mode) -> int {
    if ((flags & O_ACCMODE) == O_RDONLY && gOutputA == path) {
      errno = EACCES;
      return -1;
    }
    return posix::SystemsOwnCalls().open(path, flags, mode);
  });
  OutputSet set;
  Failure failure;
  WriteNew(set, failure);
  gTemporaryOfA = TemporaryPathOf(set, 0);
  ReplacedCall rename(posix::Calls().renameat2, [](const char* from, const char* to,
                                                   unsigned int flags) -> int {
    if (++gRename.calls == 2) {  // a has taken its name: another run now tries its temporary
      platform::File file;
      platform::FileIdentity identity;
      gTakeOver = platform::OpenTemporary(gTemporaryOfA, file, identity);
      if (!gTakeOver) platform::CloseTemporary(file);
      errno = EIO;
      return -1;
    }
    return posix::SystemsOwnCalls().renameat2(from, to, flags);
  });
  gRename = {};
  EXPECT_FALSE(CommitOutputs(set));
  EXPECT_EQ(gTakeOver, (platform::SystemError{platform::Condition::Busy, 0}));
  EXPECT_EQ(Contents(), (std::vector<std::string>{"old a", "old b"}));
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(ReadableOrWriteOnly, AnEarlierOutput, ::testing::Bool());

}  // namespace
}  // namespace veltra
