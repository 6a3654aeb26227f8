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

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/commit_record.h"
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

// The commit makes, in this order: an fsync of each file and of the commit record, an fsync of
// the folder, a rename of each (exchanged with its earlier file), an fsync of the folder. A
// failure at any of them leaves both earlier outputs and no temporary (nor the record); a
// failure at a rename after the first puts the first back.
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
      {"fsync of the record", {0, 3, EIO, 0}, {}, OutputStep::Record, false},
      {"fsync of the folder before the renames", {0, 4, EIO, 0}, {}, OutputStep::Sync, false},
      {"fsync of the folder after the renames", {0, 5, EIO, 0}, {}, OutputStep::Sync, false},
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
      {"fsync of the folder", {0, 0, 0, 5}, {}, "new a", "new b"},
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

// ---- A commit stopped at any step, and the next run ----

// The calls a commit makes that change a file or give one to the disk, counted from 1 in one
// child process: at call `at` the process ends on the spot, as a SIGKILL or a power loss ends
// it (a write is cut in half first). `refusedFlags` are the flags of renameat2 that the file
// system cannot take (RENAME_EXCHANGE: it cannot exchange two names; both: no renameat2 at
// all); `refusedRename` a rename to that name fails once, so that the set puts
// back what it renamed.
struct Stop {
  int calls = 0;
  int at = 0;
  unsigned int refusedFlags = 0;
  std::string refusedRename;
  std::vector<std::string>* kinds = nullptr;  // each call's kind, in a run that does not stop
};
Stop gStop;

bool StopsHere(const char* kind) {
  if (gStop.kinds != nullptr) gStop.kinds->push_back(kind);
  return ++gStop.calls == gStop.at;
}

int StoppingOpen(const char* path, int flags, mode_t mode) {
  if (StopsHere("open")) std::_Exit(9);
  return posix::SystemsOwnCalls().open(path, flags, mode);
}
ssize_t StoppingWrite(int fd, const void* data, std::size_t size) {
  if (StopsHere("write")) {
    if (::write(fd, data, size / 2) < 0) std::_Exit(8);
    std::_Exit(9);
  }
  return ::write(fd, data, size);
}
int StoppingFsync(int fd) {
  if (StopsHere("fsync")) std::_Exit(9);
  return ::fsync(fd);
}
int StoppingFchmod(int fd, mode_t mode) {
  if (StopsHere("fchmod")) std::_Exit(9);
  return ::fchmod(fd, mode);
}
int StoppingUnlink(const char* path) {
  if (StopsHere("unlink")) std::_Exit(9);
  return ::unlink(path);
}
int StoppingRename(const char* from, const char* to) {
  if (StopsHere("rename")) std::_Exit(9);
  return ::rename(from, to);
}
int StoppingRenameat2(const char* from, const char* to, unsigned int flags) {
  if (StopsHere("rename")) std::_Exit(9);
  if ((flags & gStop.refusedFlags) != 0) {
    errno = EINVAL;
    return -1;
  }
  if (!gStop.refusedRename.empty() && gStop.refusedRename == to) {
    gStop.refusedRename.clear();
    errno = EACCES;
    return -1;
  }
  return posix::SystemsOwnCalls().renameat2(from, to, flags);
}

struct ACommitStopped : OutputSetTest {
  std::string record = folder.File("set.commit");

  // a had an earlier file, b none.
  void Begin() {
    std::filesystem::remove(b);
    testing::WriteBytes(a, "old a");
  }

  // The commit of "new a" and "new b", with the calls replaced, stopped as gStop says; true when
  // it ran to its end.
  bool CommitStopped() {
    OutputSet set;
    set.recordPath = record;
    Failure failure;
    WriteNew(set, failure);
    gStop.calls = 0;
    ReplacedCall open(posix::Calls().open, StoppingOpen);
    ReplacedCall write(posix::Calls().write, StoppingWrite);
    ReplacedCall fsync(posix::Calls().fsync, StoppingFsync);
    ReplacedCall fchmod(posix::Calls().fchmod, StoppingFchmod);
    ReplacedCall unlink(posix::Calls().unlink, StoppingUnlink);
    ReplacedCall rename(posix::Calls().rename, StoppingRename);
    ReplacedCall renameat2(posix::Calls().renameat2, StoppingRenameat2);
    CommitOutputs(set);
    return true;
  }
};

// Stopped at each of its calls, a commit leaves what the next run finishes: before its record
// is whole the earlier outputs and temporaries, which that run takes over; from then on the
// record, and the next run gives every name its new output, whether the names were exchanged or
// (a file system that cannot exchange them) the earlier file moved aside, and after a failed
// rename at any step of the putting back. The run after that leaves nothing but its outputs.
TEST_F(ACommitStopped, AtAnyStepIsFinishedOrUndoneByTheNextRun) {
  const std::vector<std::string> old{"old a", "-"}, fresh{"new a", "new b"};
  const struct {
    const char* what;
    unsigned int refusedFlags;
    bool renameOfBFails;
  } rows[] = {
      {"exchanged", 0, false},
      {"moved aside", 2, false},
      {"moved aside without renameat2", 3, false},
      {"exchanged, put back", 0, true},
      {"moved aside, put back", 2, true},
  };
  for (const auto& row : rows) {
    // The calls of a commit that is not stopped.
    std::vector<std::string> kinds;
    Begin();
    gStop = {0, 0, row.refusedFlags, row.renameOfBFails ? b : "", &kinds};
    CommitStopped();
    gStop.kinds = nullptr;
    const int renames = static_cast<int>(std::count(kinds.begin(), kinds.end(), "rename"));
    ASSERT_GE(renames, row.renameOfBFails ? 3 : 2) << row.what;
    for (int at = 1; at <= static_cast<int>(kinds.size()); ++at) {
      const std::string what = std::string(row.what) + ", stopped at call " +
                               std::to_string(at) + " (" + kinds[at - 1] + ")";
      const bool renamedBefore =
          std::find(kinds.begin(), kinds.begin() + (at - 1), "rename") != kinds.begin() + (at - 1);
      Begin();
      gStop = {0, at, row.refusedFlags, row.renameOfBFails ? b : "", nullptr};
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        CommitStopped();
        std::_Exit(5);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << what;

      const InterruptedCommit next = FinishInterruptedCommit(record, {a, b});
      const std::vector<std::string> held = Contents();
      EXPECT_TRUE(held == old || held == fresh) << what << ": " << held[0] << ", " << held[1];
      EXPECT_EQ(next.outcome == InterruptedCommitOutcome::Finished, held == fresh) << what;
      if (renamedBefore && !row.renameOfBFails) {
        EXPECT_EQ(held, fresh) << what;
      }
      if (next.outcome == InterruptedCommitOutcome::Finished) {
        EXPECT_EQ(next.names, (std::vector<std::string>{a, b})) << what;
      }
      EXPECT_FALSE(std::filesystem::exists(record)) << what;

      // The run after it takes over whatever temporary is left.
      OutputSet third;
      ASSERT_TRUE(AddOutput(third, a)) << what;
      ASSERT_TRUE(AddOutput(third, b)) << what;
      ASSERT_TRUE(CommitOutputs(third)) << what;
      EXPECT_TRUE(Leftovers().empty()) << what << ": " << Leftovers().front();
    }
  }
}

// An interrupted commit as a killed run leaves it: a has taken its name (its earlier file at
// its temporary's, exchanged), b's new file still at its temporary's; and its record.
struct AnInterruptedCommit : OutputSetTest {
  std::string record = folder.File("set.commit");
  CommitRecord contents;

  void SetUp() override {
    WriteEarlier();
    testing::WriteBytes(folder.File("a.csv.tmp"), "new a");
    testing::WriteBytes(folder.File("b.xyz.tmp"), "new b");
    for (const std::string& name : {a, b}) {
      CommitRecordEntry entry{name, name, name + ".tmp", {}, true, {}};
      ASSERT_TRUE(platform::IdentityOf(entry.temporaryPath, entry.written));
      ASSERT_TRUE(platform::IdentityOf(name, entry.earlier));
      contents.entries.push_back(entry);
    }
    bool unsupported = false;
    ASSERT_EQ(platform::ExchangeNames(folder.File("a.csv.tmp"), a, unsupported), platform::kNoError);
    WriteRecord(contents);
  }
  void WriteRecord(const CommitRecord& written) {
    testing::WriteBytes(record, CommitRecordText(written));
    ::chmod(record.c_str(), 0644);
  }
};

TEST_F(AnInterruptedCommit, IsFinished) {
  const InterruptedCommit next = FinishInterruptedCommit(record, {a, b});
  EXPECT_EQ(next.outcome, InterruptedCommitOutcome::Finished);
  EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "new b"}));
  EXPECT_TRUE(Leftovers().empty());
}

// A run that looked for a record while the killed run still held its temporaries (before it
// wrote the record) meets them beside the record: it takes none over (emptied, the record's
// finishing would give a name an empty file), failing as where another run has them, or, for
// a record that is none of the user's, as at the record's writing; every byte stays, and the
// record's finishing then gives every name its new output.
TEST_F(AnInterruptedCommit, ItsTemporariesAreNotTakenOver) {
  const struct {
    mode_t recordMode;
    OutputStep step;
    platform::Condition condition;
  } rows[] = {
      {0644, OutputStep::Create, platform::Condition::Busy},
      {0666, OutputStep::Record, platform::Condition::AccessDenied},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(::chmod(record.c_str(), row.recordMode), 0);
    for (const std::string& name : {a, b}) {
      OutputSet second;
      second.recordPath = record;
      EXPECT_FALSE(AddOutput(second, name)) << name;
      EXPECT_EQ(second.failure.step, row.step) << name;
      EXPECT_EQ(second.failure.error, (platform::SystemError{row.condition, 0})) << name;
      DiscardOutputs(second);
    }
    EXPECT_EQ(testing::ReadBytes(folder.File("a.csv.tmp")), "old a");
    EXPECT_EQ(testing::ReadBytes(folder.File("b.xyz.tmp")), "new b");
  }
  ::chmod(record.c_str(), 0644);
  EXPECT_EQ(FinishInterruptedCommit(record, {a, b}).outcome, InterruptedCommitOutcome::Finished);
  EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "new b"}));
}

// A record is taken only as a regular file of the running user's, with one link, that no other
// user may write, naming only the names it is asked for, each with its temporary beside it, and
// only when no other process holds it: any other moves nothing and is left as it is.
std::string gRecordPath;
TEST_F(AnInterruptedCommit, IsLeftAloneUnlessItIsThisRunsOwn) {
  const struct {
    const char* what;
    InterruptedCommitOutcome outcome;
  } rows[] = {
      {"another user's", InterruptedCommitOutcome::Refused},
      {"writable by others", InterruptedCommitOutcome::Refused},
      {"with a second link", InterruptedCommitOutcome::Refused},
      {"a symbolic link to a record", InterruptedCommitOutcome::Refused},
      {"naming a name not asked for", InterruptedCommitOutcome::Refused},
      {"naming a temporary elsewhere", InterruptedCommitOutcome::Refused},
      {"held by another process", InterruptedCommitOutcome::Busy},
      {"not a record", InterruptedCommitOutcome::Refused},
  };
  const std::string elsewhere = folder.File("elsewhere.commit");
  for (const auto& row : rows) {
    const std::string what = row.what;
    std::vector<std::string> own{a, b};
    int holder = -1;
    uid_t (*user)() = posix::SystemsOwnCalls().geteuid;
    if (what == "another user's") user = [] { return static_cast<uid_t>(::geteuid() + 1); };
    if (what == "writable by others") ::chmod(record.c_str(), 0666);
    if (what == "with a second link") {
      ASSERT_EQ(::link(record.c_str(), folder.File("second").c_str()), 0);
    }
    if (what == "a symbolic link to a record") {
      std::filesystem::rename(record, elsewhere);
      std::filesystem::create_symlink(elsewhere, record);
    }
    if (what == "naming a name not asked for") own = {a};
    if (what == "naming a temporary elsewhere") {
      CommitRecord moved = contents;
      moved.entries[1].temporaryPath = folder.File("x.tmp");
      WriteRecord(moved);
    }
    if (what == "held by another process") {
      holder = ::open(record.c_str(), O_RDONLY);
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    }
    if (what == "not a record") testing::WriteBytes(record, "notes of the user's\n");
    const std::string before = testing::ReadBytes(record);
    {
      ReplacedCall owner(posix::Calls().geteuid, user);
      EXPECT_EQ(FinishInterruptedCommit(record, own).outcome, row.outcome) << what;
    }
    if (holder != -1) ::close(holder);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "old b"})) << what;
    EXPECT_EQ(testing::ReadBytes(folder.File("a.csv.tmp")), "old a") << what;
    EXPECT_EQ(testing::ReadBytes(folder.File("b.xyz.tmp")), "new b") << what;
    EXPECT_EQ(testing::ReadBytes(record), before) << what;
    // As it was, for the next row.
    std::filesystem::remove(folder.File("second"));
    std::filesystem::remove(record);
    std::filesystem::remove(elsewhere);
    WriteRecord(contents);
  }
}

// A record whose new files are not all there any more cannot be finished: it is removed, and
// what each name holds is told; an earlier file moved aside gets its name back.
TEST_F(AnInterruptedCommit, WhoseNewFilesAreGoneIsRemovedSayingWhatEachNameHolds) {
  std::filesystem::remove(folder.File("b.xyz.tmp"));
  InterruptedCommit next = FinishInterruptedCommit(record, {a, b});
  EXPECT_EQ(next.outcome, InterruptedCommitOutcome::Abandoned);
  EXPECT_EQ(next.names, (std::vector<std::string>{a, b}));
  EXPECT_EQ(next.holds, (std::vector<OutputHolds>{OutputHolds::New, OutputHolds::Earlier}));
  EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "old b"}));
  EXPECT_FALSE(std::filesystem::exists(record));

  // b moved aside and the kill before its new file took its name; its new file then lost.
  std::filesystem::rename(b, folder.File("b.xyz.tmp.old"));
  WriteRecord(contents);
  next = FinishInterruptedCommit(record, {a, b});
  EXPECT_EQ(next.outcome, InterruptedCommitOutcome::Abandoned);
  EXPECT_EQ(next.holds, (std::vector<OutputHolds>{OutputHolds::New, OutputHolds::Earlier}));
  EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "old b"}));
  EXPECT_FALSE(std::filesystem::exists(folder.File("b.xyz.tmp.old")));
}

// A file at the record's name that is no record of this user's (a link planted to a file of
// the user's, a file others may write) is never written into: the set fails before any rename.
TEST_F(OutputSetTest, AFileAtTheRecordsNameThatIsNoRecordOfTheUsersFailsTheSet) {
  const std::string record = folder.File("set.commit"), victim = folder.File("notes");
  for (const bool link : {true, false}) {
    WriteEarlier();
    if (link) {
      testing::WriteBytes(victim, "the user's notes");
      std::filesystem::create_symlink(victim, record);
    } else {
      testing::WriteBytes(record, "planted");
      ASSERT_EQ(::chmod(record.c_str(), 0666), 0);
    }
    OutputSet set;
    set.recordPath = record;
    Failure failure;
    WriteNew(set, failure);
    EXPECT_FALSE(CommitOutputs(set)) << link;
    EXPECT_EQ(set.failure.step, OutputStep::Record) << link;
    EXPECT_EQ(set.failure.error, (platform::SystemError{platform::Condition::AccessDenied, 0}));
    EXPECT_EQ(set.failure.temporaryPath, record);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"old a", "old b"})) << link;
    EXPECT_EQ(testing::ReadBytes(link ? victim : record), link ? "the user's notes" : "planted");
    std::filesystem::remove(record);
    std::filesystem::remove(victim);
    EXPECT_TRUE(Leftovers().empty()) << link;
  }
}

// A rename the finishing cannot make leaves the record for the next run, which finishes it.
TEST_F(AnInterruptedCommit, ThatCannotBeFinishedNowIsKept) {
  {
    ReplacedCall rename(posix::Calls().rename, [](const char*, const char*) {
      errno = EROFS;
      return -1;
    });
    const InterruptedCommit next = FinishInterruptedCommit(record, {a, b});
    EXPECT_EQ(next.outcome, InterruptedCommitOutcome::Failed);
    EXPECT_EQ(next.path, b);
    EXPECT_EQ(next.error, (platform::SystemError{platform::Condition::ReadOnly, EROFS}));
  }
  EXPECT_TRUE(std::filesystem::exists(record));
  EXPECT_EQ(FinishInterruptedCommit(record, {a, b}).outcome, InterruptedCommitOutcome::Finished);
  EXPECT_EQ(Contents(), (std::vector<std::string>{"new a", "new b"}));
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace veltra
