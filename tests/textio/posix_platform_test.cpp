// The POSIX backend: how each system error becomes a condition with its number (the contract
// table of platform_contract.h among them), with the calls made to fail through the backend's
// table of system calls; long paths; descriptors that another program may hand over
// (non-blocking pipes), the processors the process may use, and the file, standard-error and
// argument functions of a batch program.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/platform.h"
#include "textio/posix/system_calls.h"
#include "textio/platform_contract.h"
#include "support/system_error_print.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra {
namespace {

namespace posix = platform::posix_detail;
using testing::ReplacedCall;

// What the failing calls below set errno to, and how often the system was asked about a path.
int gInjectedError = 0;
int gPathCalls = 0;

int FailingOpen(const char*, int, mode_t) {
  ++gPathCalls;
  errno = gInjectedError;
  return -1;
}
ssize_t FailingRead(int, void*, std::size_t) {
  errno = gInjectedError;
  return -1;
}
ssize_t FailingWrite(int, const void*, std::size_t) {
  errno = gInjectedError;
  return -1;
}
int FailingClose(int) {
  errno = gInjectedError;
  return -1;
}

using platform::Condition;
using platform::SystemError;
using platform::kNoError;

// The contract table through the POSIX seam: each call fails (or answers) as the case says, on
// real paths of a temporary folder.
TEST(PosixFailures, ContractCases) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder.File("out"));
  ReplacedCall open(posix::Calls().open, FailingOpen);
  ReplacedCall read(posix::Calls().read, FailingRead);
  ReplacedCall write(posix::Calls().write, FailingWrite);
  ReplacedCall close(posix::Calls().close, FailingClose);
  for (const testing::ContractCase& row : testing::kContractCases) {
    const std::string path = row.path == testing::ContractPath::Folder ? folder.File("out")
                             : row.path == testing::ContractPath::InMissingFolder
                                 ? folder.File("missing/reach.csv")
                                 : folder.File("reach.csv");
    gInjectedError = row.number;
    platform::File file;
    const platform::File open{100};
    char buffer[16];
    std::size_t got = 0;
    SystemError error;
    switch (row.call) {
      case testing::ContractCall::Open: error = platform::OpenForReading(path, file); break;
      case testing::ContractCall::Create: error = platform::CreateForWriting(path, file); break;
      case testing::ContractCall::Read:
        error = platform::Read(open, buffer, sizeof buffer, got);
        break;
      case testing::ContractCall::Write: error = platform::Write(open, "text", 4); break;
      case testing::ContractCall::WriteTakesNothing: {
        static int calls;
        calls = 0;
        ReplacedCall nothing(posix::Calls().write, [](int, const void*, std::size_t) {
          // A second call would loop for ever: a failure of the test, not a hang.
          return ++calls > 1 ? ssize_t{-1} : ssize_t{0};
        });
        error = platform::Write(open, "text", 4);
        EXPECT_EQ(calls, 1);
        break;
      }
      case testing::ContractCall::Close: error = platform::Close(open); break;
    }
    EXPECT_EQ(error, (SystemError{row.condition, row.number})) << row.what;
  }
}

// Opening and creating map the error of open() alike. ENOENT tells a missing file from a missing
// folder on the path by looking at the file's folder, which is real here.
TEST(PosixFailures, OpenErrorsByNumber) {
  testing::TempFolder folder;
  const std::string inFolder = folder.File("reach.txt");
  const std::string inMissingFolder = folder.File("missing/reach.txt");
  const struct Row {
    int error;
    const std::string& path;
    Condition condition;
  } rows[] = {
      {ENOENT, inFolder, Condition::NotFound},
      {ENOENT, inMissingFolder, Condition::FolderNotFound},
      {ENOTDIR, inFolder, Condition::NotAFolder},  // a file used as a folder on the path
      {EMFILE, inFolder, Condition::TooManyOpenFiles},
      {ENFILE, inFolder, Condition::TooManyOpenFiles},
      {EACCES, inFolder, Condition::AccessDenied},
      {EPERM, inFolder, Condition::AccessDenied},
      {EISDIR, inFolder, Condition::IsFolder},
      {EROFS, inFolder, Condition::ReadOnly},
      {ENAMETOOLONG, inFolder, Condition::PathTooLong},
      {ENOSPC, inFolder, Condition::DiskFull},
      {EDQUOT, inFolder, Condition::DiskFull},
      {EFBIG, inFolder, Condition::FileTooLarge},
      {EIO, inFolder, Condition::IoError},
      {EBUSY, inFolder, Condition::Busy},
      {EXDEV, inFolder, Condition::CrossDevice},
      {ELOOP, inFolder, Condition::Other},
      {ESRCH, inFolder, Condition::Other},  // numbers that are Windows codes too mean nothing
      {ENOBUFS, inFolder, Condition::Other},
  };
  ReplacedCall open(posix::Calls().open, FailingOpen);
  for (const Row& row : rows) {
    gInjectedError = row.error;
    const SystemError expected{row.condition, row.error};
    platform::File file;
    EXPECT_EQ(platform::OpenForReading(row.path, file), expected) << "errno " << row.error;
    EXPECT_EQ(platform::CreateForWriting(row.path, file), expected) << "errno " << row.error;
  }
}

// A path that no file can have (a NUL in it) is refused before the system is asked; a long one
// is the system's to refuse.
TEST(PosixFailures, PathsRefusedBeforeOpening) {
  ReplacedCall open(posix::Calls().open, FailingOpen);
  ReplacedCall rename(posix::Calls().rename, [](const char*, const char*) {
    ++gPathCalls;
    return -1;
  });
  ReplacedCall unlink(posix::Calls().unlink, [](const char*) {
    ++gPathCalls;
    return -1;
  });
  ReplacedCall stat(posix::Calls().stat, [](const char*, struct stat*) {
    ++gPathCalls;
    return -1;
  });
  gPathCalls = 0;
  gInjectedError = EIO;
  const SystemError invalid{Condition::InvalidName, 0};
  for (const std::string& path : {std::string("out/dummy.out\0.csv", 18), std::string(1, '\0')}) {
    platform::File file;
    EXPECT_EQ(platform::OpenForReading(path, file), invalid) << path.size();
    EXPECT_EQ(platform::CreateForWriting(path, file), invalid) << path.size();
    EXPECT_EQ(platform::RemoveFile(path), invalid) << path.size();
    platform::FileIdentity identity;
    EXPECT_EQ(platform::OpenTemporary(path, file, identity), invalid) << path.size();
    EXPECT_EQ(platform::OpenOwnFile(path, file, identity), invalid) << path.size();
    EXPECT_EQ(platform::MoveName(path, "reach.csv", platform::MoveMode::Replace, &identity),
              invalid)
        << path.size();
    EXPECT_EQ(platform::MoveName("reach.csv.tmp", path, platform::MoveMode::NoReplace, nullptr),
              invalid)
        << path.size();
    bool unsupported = false;
    EXPECT_EQ(platform::ExchangeNames("reach.csv.tmp", path, unsupported), invalid)
        << path.size();
    EXPECT_FALSE(platform::IsFolder(path)) << path.size();
  }
  EXPECT_EQ(gPathCalls, 0);
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(std::string(5000, 'p'), file),
            (SystemError{Condition::IoError, EIO}));
  EXPECT_EQ(gPathCalls, 1);
}

// An output taking its name and removing map the error alike, as opening does.
TEST(PosixFailures, RenameAndRemoveErrorsByNumber) {
  testing::TempFolder folder;
  const std::string inFolder = folder.File("reach.csv");
  const std::string inMissingFolder = folder.File("missing/reach.csv");
  const struct Row {
    int error;
    const std::string& from;
    const std::string& to;
    Condition condition;
  } renames[] = {
      {ENOENT, inFolder, inFolder, Condition::NotFound},
      {ENOTDIR, inFolder, inFolder, Condition::NotAFolder},
      {EACCES, inFolder, inFolder, Condition::AccessDenied},
      {EISDIR, inFolder, inFolder, Condition::IsFolder},  // `to` is a folder
      {EROFS, inFolder, inFolder, Condition::ReadOnly},
      {EXDEV, inFolder, inFolder, Condition::CrossDevice},  // no replacement in one step
      {ENOSPC, inFolder, inFolder, Condition::DiskFull},
  };
  ReplacedCall rename(posix::Calls().renameat2, [](const char*, const char*, unsigned int) {
    errno = gInjectedError;
    return -1;
  });
  for (const Row& row : renames) {
    gInjectedError = row.error;
    EXPECT_EQ(platform::MoveName(row.from, row.to, platform::MoveMode::NoReplace, nullptr),
              (SystemError{row.condition, row.error}))
        << "errno " << row.error << ", " << row.from << " to " << row.to;
  }
  const struct {
    int error;
    const std::string& path;
    Condition condition;
  } removals[] = {
      {ENOENT, inFolder, Condition::NotFound},
      {ENOENT, inMissingFolder, Condition::FolderNotFound},
      {EISDIR, inFolder, Condition::IsFolder},     // Linux's answer for a folder
      {EPERM, inFolder, Condition::AccessDenied},  // POSIX's answer for a folder
      {EBUSY, inFolder, Condition::Busy},
  };
  ReplacedCall unlink(posix::Calls().unlink, [](const char*) {
    errno = gInjectedError;
    return -1;
  });
  for (const auto& row : removals) {
    gInjectedError = row.error;
    EXPECT_EQ(platform::RemoveFile(row.path), (SystemError{row.condition, row.error}))
        << "errno " << row.error << ", " << row.path;
  }
}

// A folder opens for reading on POSIX; the backend finds it is a folder by itself.
TEST(PosixFailures, FolderOpenedForReadingIsAFolder) {
  testing::TempFolder folder;
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(folder.path.string(), file),
            (SystemError{Condition::IsFolder, 0}));
}

// On standard output a descriptor that takes no text (EBADF) and a missing stream are "no usable
// standard output"; on a file EBADF is what it is. An interrupted close is no failure.
TEST(PosixFailures, StandardOutputAndClose) {
  ReplacedCall write(posix::Calls().write, FailingWrite);
  ReplacedCall close(posix::Calls().close, FailingClose);
  const platform::File file{100};
  gInjectedError = EBADF;
  EXPECT_EQ(platform::Write(file, "text", 4), (SystemError{Condition::Other, EBADF}));
  gInjectedError = EINTR;
  EXPECT_EQ(platform::Close(file), kNoError);  // released all the same

  const struct Row {
    platform::StreamKind kind;
    int error;
    SystemError expected;
  } console[] = {
      {platform::StreamKind::Redirected, EBADF, {Condition::NoUsableOutput, EBADF}},
      {platform::StreamKind::Console, EBADF, {Condition::NoUsableOutput, EBADF}},
      {platform::StreamKind::Missing, 0, {Condition::NoUsableOutput, 0}},
      {platform::StreamKind::Redirected, EPIPE, {Condition::Other, EPIPE}},
      {platform::StreamKind::Redirected, ENOSPC, {Condition::DiskFull, ENOSPC}},
  };
  for (const Row& row : console) {
    gInjectedError = row.error;
    EXPECT_EQ(platform::WriteConsoleText("Reading ", 8, row.kind), row.expected) << row.error;
  }
}

// Paths as long as the system takes them: a file 300 bytes deep is made as a temporary, written,
// takes its name and is removed; one of 5000 bytes is beyond Linux's PATH_MAX (4096), and the
// system itself refuses it.
TEST(PosixPlatform, LongPaths) {
  testing::TempFolder folder;
  const std::string table = testing::DeepPath(folder, 300);
  const std::string temporary = table.substr(0, 295) + ".tmp";
  platform::File file;
  platform::FileIdentity written;
  ASSERT_EQ(platform::OpenTemporary(temporary, file, written), kNoError);
  EXPECT_EQ(platform::Write(file, "x", 1), kNoError);
  platform::OutputTarget target;
  EXPECT_EQ(platform::PrepareReplacement(table, file, target), kNoError);
  EXPECT_EQ(platform::MoveName(temporary, table, platform::MoveMode::NoReplace, &written),
            kNoError);
  platform::CloseTemporary(file);
  EXPECT_EQ(testing::ReadBytes(table), "x");
  platform::FileIdentity identity;
  EXPECT_TRUE(platform::IdentityOf(table, identity));
  EXPECT_EQ(platform::RemoveFile(table), kNoError);

  const std::string beyond = testing::DeepPath(folder, 5000);
  const SystemError tooLong{Condition::PathTooLong, ENAMETOOLONG};
  EXPECT_EQ(platform::CreateForWriting(beyond, file), tooLong);
  EXPECT_EQ(platform::OpenForReading(beyond, file), tooLong);
  EXPECT_EQ(platform::RemoveFile(beyond), tooLong);
}

// An interrupted call is made again: the caller never sees EINTR.
TEST(PosixFailureCodes, InterruptedCallsAreRepeated) {
  static int interruptions;
  interruptions = 2;
  ReplacedCall read(posix::Calls().read, [](int fd, void* buffer, std::size_t size) -> ssize_t {
    if (interruptions > 0) {
      --interruptions;
      errno = EINTR;
      return -1;
    }
    return ::read(fd, buffer, size);
  });
  testing::TempFolder folder;
  testing::WriteBytes(folder.File("f"), "abc");
  platform::File file;
  ASSERT_EQ(platform::OpenForReading(folder.File("f"), file), kNoError);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), kNoError);
  EXPECT_EQ(std::string(buffer, got), "abc");
  EXPECT_EQ(interruptions, 0);
  EXPECT_EQ(platform::Close(file), kNoError);
}

// A file created replaces what had its name, empty; and is removed.
TEST(PosixPlatform, FileCreatedAndRemoved) {
  testing::TempFolder folder;
  const std::string table = folder.File("reach.csv");
  testing::WriteBytes(table, "old\n");
  platform::File file;
  ASSERT_EQ(platform::CreateForWriting(table, file), kNoError);
  EXPECT_EQ(platform::Write(file, "new\n", 4), kNoError);
  EXPECT_EQ(platform::Close(file), kNoError);
  EXPECT_EQ(testing::ReadBytes(table), "new\n");

  EXPECT_EQ(platform::RemoveFile(table), kNoError);
  EXPECT_FALSE(std::filesystem::exists(table));
  EXPECT_EQ(platform::RemoveFile(table), (SystemError{Condition::NotFound, ENOENT}));
}

// Folders: IsFolder tells them from files and from nothing; a folder cannot be created as a
// file, replaced by an output or removed as a file.
TEST(PosixPlatform, Folders) {
  testing::TempFolder folder;
  const std::string sub = folder.File("out");
  const std::string file = folder.File("reach.csv");
  std::filesystem::create_directory(sub);
  testing::WriteBytes(file, "x");
  EXPECT_TRUE(platform::IsFolder(folder.path.string()));
  EXPECT_TRUE(platform::IsFolder(sub));
  EXPECT_FALSE(platform::IsFolder(file));
  EXPECT_FALSE(platform::IsFolder(folder.File("missing")));
  EXPECT_FALSE(platform::IsFolder(folder.File("reach.csv/out")));

  platform::File created;
  EXPECT_EQ(platform::CreateForWriting(sub, created), (SystemError{Condition::IsFolder, EISDIR}));
  platform::OutputTarget target;
  EXPECT_EQ(platform::PrepareReplacement(sub, platform::File{}, target),
            (SystemError{Condition::IsFolder, 0}));
  EXPECT_EQ(platform::RemoveFile(sub), (SystemError{Condition::IsFolder, EISDIR}));
  EXPECT_TRUE(platform::IsFolder(sub));
  EXPECT_EQ(testing::ReadBytes(file), "x");
}

// A folder's files, links as what they lead to, sorted by their bytes; not its subfolders, nor a
// link that leads nowhere.
TEST(PosixPlatform, ListFolderGivesItsFilesSorted) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder.File("sub"));
  for (const char* name : {"b.txt", "B.sdf", "a.geo"}) testing::WriteBytes(folder.File(name), "x");
  std::filesystem::create_symlink(folder.File("b.txt"), folder.File("link.gis"));
  std::filesystem::create_symlink(folder.File("sub"), folder.File("folder-link"));
  std::filesystem::create_symlink(folder.File("gone"), folder.File("broken.txt"));
  std::vector<std::string> names{"stale"};
  EXPECT_FALSE(platform::ListFolder(folder.path.string(), names));
  EXPECT_EQ(names, (std::vector<std::string>{"B.sdf", "a.geo", "b.txt", "link.gis"}));
  EXPECT_FALSE(platform::ListFolder(folder.File("sub") + "/", names));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(platform::ListFolder(folder.File("missing"), names).condition, platform::Condition::NotFound);
  EXPECT_EQ(platform::ListFolder(folder.File("b.txt"), names).condition, platform::Condition::NotAFolder);
}

// A pattern the shell passed on as written, since it matched nothing, is told apart from a file
// whose name holds a `*` and from a folder part that holds one.
TEST(PosixPlatform, AnUnmatchedPatternIsToldApart) {
  testing::TempFolder folder;
  testing::WriteBytes(folder.File("a*.txt"), "x");
  std::filesystem::create_directory(folder.File("s*b"));
  const std::string star = folder.File("x*.sdf"), file = folder.File("a*.txt"),
                    plain = folder.File("missing.txt"), inFolder = folder.File("s*b") + "/r.txt";
  char* argv[] = {const_cast<char*>("VELTRA_BATCH"), const_cast<char*>(star.c_str()),
                  const_cast<char*>(file.c_str()), const_cast<char*>(plain.c_str()),
                  const_cast<char*>(inFolder.c_str())};
  const std::vector<platform::ProgramArgument> arguments =
      platform::ExpandedProgramArguments(5, argv);
  ASSERT_EQ(arguments.size(), 4u);
  EXPECT_TRUE(arguments[0].unmatchedPattern);
  EXPECT_FALSE(arguments[1].unmatchedPattern);  // a file of that name
  EXPECT_FALSE(arguments[2].unmatchedPattern);  // no pattern: a missing file
  EXPECT_FALSE(arguments[3].unmatchedPattern);  // the `*` stands in a folder's name
  EXPECT_EQ(arguments[0].text, star);
}

// Where the system does not tell the process's affinity, the processors online count, and where
// it tells neither, the writing pass runs on one.
TEST(PosixPlatform, ProcessorCountWithoutTheAffinity) {
  static int affinityResult;
  static int affinityCount;
  static long online;
  ReplacedCall affinity(posix::Calls().schedGetAffinity,
                        [](pid_t, std::size_t, cpu_set_t* set) {
                          CPU_ZERO(set);
                          for (int cpu = 0; cpu < affinityCount; ++cpu) CPU_SET(cpu, set);
                          errno = EINVAL;
                          return affinityResult;
                        });
  ReplacedCall sysconf(posix::Calls().sysconf, [](int name) {
    EXPECT_EQ(name, _SC_NPROCESSORS_ONLN);
    return online;
  });
  const struct {
    int affinityResult;
    int affinityCount;
    long online;
    int count;
  } rows[] = {
      {0, 3, 8, 3},   // the affinity, not the processors online
      {0, 0, 8, 1},   // an empty set: at least one
      {-1, 0, 6, 6},  // more processors than a cpu_set_t holds, say
      {-1, 0, -1, 1},
      {-1, 0, 0, 1},
  };
  for (const auto& row : rows) {
    affinityResult = row.affinityResult;
    affinityCount = row.affinityCount;
    online = row.online;
    EXPECT_EQ(platform::ProcessorCount(), row.count)
        << row.affinityResult << " " << row.affinityCount << " " << row.online;
  }
}

// Standard error: a terminal only when descriptor 2 is one; text goes to descriptor 2 as it is,
// and a failing write is ignored. A terminal never closes with the program.
TEST(PosixPlatform, StandardError) {
  static int terminal;
  static std::string written;
  ReplacedCall isatty(posix::Calls().isatty, [](int fd) { return fd == terminal ? 1 : 0; });
  ReplacedCall write(posix::Calls().write, [](int fd, const void* data, std::size_t size) {
    if (fd != 2 || gInjectedError != 0) {
      errno = fd != 2 ? EBADF : gInjectedError;
      return ssize_t{-1};
    }
    const std::size_t taken = size > 3 ? 3 : size;  // a short write: the rest follows
    written.append(static_cast<const char*>(data), taken);
    return static_cast<ssize_t>(taken);
  });
  written.clear();
  terminal = 2;
  EXPECT_TRUE(platform::StandardErrorIsTerminal());
  terminal = 1;
  EXPECT_FALSE(platform::StandardErrorIsTerminal());

  gInjectedError = 0;
  platform::WriteStandardError("Reach caf\xE9.csv\n");
  EXPECT_EQ(written, "Reach caf\xE9.csv\n");
  gInjectedError = EPIPE;
  platform::WriteStandardError("lost\n");
  EXPECT_EQ(written, "Reach caf\xE9.csv\n");
  EXPECT_FALSE(platform::IsOnlyProcessOnConsole());
}

// The arguments are argv after the program's name, byte for byte: the shell has expanded them.
TEST(PosixPlatform, ProgramArgumentsAreArgvAsItIs) {
  char name[] = "batch", pattern[] = "*.txt", path[] = "out/caf\xE9.csv", empty[] = "";
  char* argv[] = {name, pattern, path, empty, nullptr};
  EXPECT_EQ(platform::ProgramArguments(4, argv),
            (std::vector<std::string>{"*.txt", "out/caf\xE9.csv", ""}));
  EXPECT_EQ(platform::ProgramArguments(1, argv), std::vector<std::string>{});
  EXPECT_EQ(platform::ProgramArguments(0, argv), std::vector<std::string>{});
}

void MakeNonBlocking(int fd) {
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

// A wait on a non-blocking standard input that has no line yet waits for it, as a blocking one
// does, instead of failing with EAGAIN ("I/O error 11" at the first wait).
TEST(PosixPlatform, ReadWaitsOnANonBlockingPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  MakeNonBlocking(ends[0]);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the read is waiting by now
    ASSERT_EQ(::write(ends[1], "line\n", 5), 5);
    ::close(ends[1]);
  });
  Failure failure;
  ReadChannel channel;
  InitReadChannel(channel, failure, 1);
  AttachReadChannel(channel, platform::File{ends[0]});
  EXPECT_EQ(ReadRestOfLine(channel), "line");
  SkipLine(channel);
  EXPECT_TRUE(AtEndOfFile(channel));
  writer.join();
  EXPECT_FALSE(HasFailed(failure)) << failure.error.number;
  ::close(ends[0]);
}

// Text for a full non-blocking pipe is written once the reader has made room.
TEST(PosixPlatform, WriteWaitsOnAFullNonBlockingPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  MakeNonBlocking(ends[1]);
  const std::string block(4096, 'x');
  std::size_t filled = 0;
  while (::write(ends[1], block.data(), block.size()) > 0) filled += block.size();
  ASSERT_GT(filled, 0u);
  std::size_t drained = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the write is waiting by now
    char buffer[65536];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) drained += got;
  });
  const std::string text(1 << 20, 'y');
  EXPECT_EQ(platform::Write(platform::File{ends[1]}, text.data(), text.size()), kNoError);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(drained, filled + text.size());  // a pipe takes 4096 bytes whole or not at all
}

// A channel with writeOutEvery asks the system to start writing its text out each time that many
// bytes more are in the file, in ranges that follow each other from the file's first byte, anew
// for every file it creates; the system's answer, a failure too, changes nothing of the file.
struct WriteOutCall {
  int fd;
  off_t offset, length;
  unsigned int flags;
};
std::vector<WriteOutCall> gWriteOuts;

TEST(PosixPlatform, WriteChannelStartsWritingOutAsItGoes) {
  ReplacedCall writeOut(posix::Calls().syncFileRange,
                        [](int fd, off_t offset, off_t length, unsigned int flags) {
                          gWriteOuts.push_back({fd, offset, length, flags});
                          errno = EIO;
                          return -1;
                        });
  testing::TempFolder folder;
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure, 4096);
  WriteOutEvery(channel, 10000);
  const std::string piece(1000, 'z');
  for (const char* name : {"one.csv", "two.csv"}) {
    gWriteOuts.clear();
    CreateForWriting(channel, folder.File(name));
    for (int i = 0; i < 50; ++i) WriteText(channel, piece);
    CloseChannel(channel);
    EXPECT_FALSE(HasFailed(failure));
    EXPECT_EQ(testing::ReadBytes(folder.File(name)), std::string(50000, 'z'));
    // The buffer goes out 4096 bytes at a time: a range at 12288, 24576, 36864 and 49152 bytes,
    // none for the 848 written at the close.
    ASSERT_EQ(gWriteOuts.size(), 4u) << name;
    for (std::size_t i = 0; i < gWriteOuts.size(); ++i) {
      EXPECT_EQ(gWriteOuts[i].fd, gWriteOuts[0].fd);
      EXPECT_EQ(gWriteOuts[i].offset, static_cast<off_t>(12288 * i));
      EXPECT_EQ(gWriteOuts[i].length, 12288);
      EXPECT_EQ(gWriteOuts[i].flags, static_cast<unsigned int>(SYNC_FILE_RANGE_WRITE));
    }
  }

  gWriteOuts.clear();
  WriteChannel plain;
  InitWriteChannel(plain, failure, 4096);
  CreateForWriting(plain, folder.File("three.csv"));
  for (int i = 0; i < 50; ++i) WriteText(plain, piece);
  CloseChannel(plain);
  EXPECT_TRUE(gWriteOuts.empty());
}

// An interruption removes the files listed, and only those, then ends the process as the signal
// would; a signal the process was started to ignore stays ignored. One that comes while
// interruptions are held waits for their release, and then removes what is listed at that
// moment. Each row runs in a child process, which the signal ends.
TEST(PosixPlatform, InterruptionRemovesTheListedFiles) {
  testing::TempFolder folder;
  const struct {
    int number;
    bool ignoredFromTheStart;
    bool secondKept;  // taken off the list before the signal
    bool held;        // the signal comes while interruptions are held; the second is taken off
                      // the list before their release
  } rows[] = {
      {SIGINT, false, false, false},
      {SIGTERM, false, true, false},
      {SIGHUP, false, false, false},
      {SIGINT, true, false, false},
      {SIGTERM, false, false, true},
  };
  for (const auto& row : rows) {
    const std::string one = testing::DeepPath(folder, 300), two = folder.File("two.xyz.tmp");
    const std::string other = folder.File("other.csv");
    for (const std::string& path : {one, two, other}) testing::WriteBytes(path, "text");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (row.ignoredFromTheStart) ::signal(row.number, SIG_IGN);
      platform::InterruptRemoval first, second;
      platform::RemoveOnInterrupt(first, one);
      platform::RemoveOnInterrupt(second, two);
      if (row.secondKept) platform::KeepOnInterrupt(second);
      if (row.held) {
        platform::HoldInterrupts();
        ::raise(row.number);
        // Still here, both files still there.
        if (!std::filesystem::exists(one) || !std::filesystem::exists(two)) ::_exit(8);
        platform::KeepOnInterrupt(second);
        platform::ReleaseInterrupts();
        ::_exit(9);  // the signal was lost
      }
      ::raise(row.number);
      ::_exit(7);  // the signal was ignored
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (row.ignoredFromTheStart) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << row.number;
      EXPECT_TRUE(std::filesystem::exists(one));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.number)
          << row.number << " " << status;
      EXPECT_FALSE(std::filesystem::exists(one)) << row.number;
      EXPECT_EQ(std::filesystem::exists(two), row.secondKept || row.held) << row.number;
    }
    EXPECT_TRUE(std::filesystem::exists(other));
  }
}

// The processor count follows the affinity (as taskset sets it), which
// std::thread::hardware_concurrency does not.
// The program's folder, where the packages keep proj.db: the folder of /proc/self/exe, the root
// for a program there, nothing where the link cannot be read.
TEST(PosixPlatform, ProgramFolderOfTheExecutablesLink) {
  static const char* target;
  ReplacedCall link(posix::Calls().readlink, [](const char* path, char* buffer, std::size_t size) {
    if (target == nullptr || std::string_view(path) != "/proc/self/exe") {
      errno = EACCES;
      return ssize_t{-1};
    }
    const std::size_t length = std::min(size, std::strlen(target));
    std::memcpy(buffer, target, length);  // readlink writes no NUL
    return static_cast<ssize_t>(length);
  });
  const struct {
    const char* target;
    const char* folder;
  } rows[] = {
      {"/opt/VELTRA 2 CSV/bin/VELTRA_BATCH", "/opt/VELTRA 2 CSV/bin"},
      {"/VELTRA_BATCH", "/"},
      {nullptr, ""},
  };
  for (const auto& row : rows) {
    target = row.target;
    EXPECT_EQ(platform::ProgramFolder(), row.folder) << (row.target ? row.target : "failed");
  }
}

TEST(PosixPlatform, ProcessorCountFollowsTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform::ProcessorCount(), CPU_COUNT(&all));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(platform::ProcessorCount(), 1);
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

// ---- Shared folders: what another user may leave at a name the program writes ----

bool IsRoot() { return ::geteuid() == 0; }
constexpr uid_t kOtherUser = 12345;  // no account needed: only root gives files to it

// A temporary's name holding something else than a file of the user's own: each refused with
// its condition, without waiting, and left as it was; the user's own leftover is taken over.
TEST(PosixSharedFolder, TemporariesTakenOverOnlyAsTheUsersOwnFiles) {
  struct Row {
    const char* what;
    void (*plant)(const std::string& name, const std::string& other);
    SystemError expected;
    bool needsRoot;
  };
  const Row rows[] = {
      {"a FIFO", [](const std::string& name, const std::string&) { ::mkfifo(name.c_str(), 0600); },
       {Condition::NotRegularFile, 0}, false},
      {"a link to another file",
       [](const std::string& name, const std::string& other) {
         std::filesystem::create_symlink(other, name);
       },
       {Condition::NotRegularFile, 0}, false},
      {"a hard link of another file",
       [](const std::string& name, const std::string& other) {
         std::filesystem::create_hard_link(other, name);
       },
       {Condition::ForeignFile, 0}, false},
      {"a file others may write",
       [](const std::string& name, const std::string&) {
         testing::WriteBytes(name, "planted");
         ::chmod(name.c_str(), 0666);
       },
       {Condition::ForeignFile, 0}, false},
      {"another user's file",
       [](const std::string& name, const std::string&) {
         testing::WriteBytes(name, "planted");
         ::chmod(name.c_str(), 0644);
         ASSERT_EQ(::chown(name.c_str(), kOtherUser, kOtherUser), 0);
       },
       {Condition::ForeignFile, 0}, true},
      {"a killed run's own temporary",
       [](const std::string& name, const std::string&) {
         testing::WriteBytes(name, "half a table");
         ::chmod(name.c_str(), 0644);
       },
       kNoError, false},
  };
  for (const Row& row : rows) {
    if (row.needsRoot && !IsRoot()) continue;
    testing::TempFolder folder;
    const std::string name = folder.File("reach.csv.tmp");
    const std::string other = folder.File("notes.txt");
    testing::WriteBytes(other, "the user's notes");
    row.plant(name, other);
    platform::File file;
    platform::FileIdentity identity;
    EXPECT_EQ(platform::OpenTemporary(name, file, identity), row.expected) << row.what;
    EXPECT_EQ(testing::ReadBytes(other), "the user's notes") << row.what;
    if (!row.expected) {
      EXPECT_EQ(testing::ReadBytes(name), "") << row.what;  // emptied, to be written
      platform::CloseTemporary(file);
    } else if (std::filesystem::is_regular_file(name)) {
      EXPECT_NE(testing::ReadBytes(name), "") << row.what << ": left as it was";
    }
  }
}

// A temporary this call created is removed when a call after its creation fails; one it found
// is left; one another process locked meanwhile is that process's, and left too.
TEST(PosixSharedFolder, ATemporaryCreatedIsRemovedWhenItsOpeningFails) {
  struct Row {
    const char* what;
    bool leftBefore;
    bool failLock;  // else the truncation fails
    int error;
    bool remains;
  };
  const Row rows[] = {
      {"created, the lock fails", false, true, EIO, false},
      {"created, another process locked it", false, true, EWOULDBLOCK, true},
      {"found, the emptying fails", true, false, EIO, true},
      {"found, the lock fails", true, true, EIO, true},
  };
  for (const Row& row : rows) {
    testing::TempFolder folder;
    const std::string name = folder.File("reach.gpkg.tmp");
    if (row.leftBefore) {
      testing::WriteBytes(name, "left");
      ::chmod(name.c_str(), 0600);
    }
    gInjectedError = row.error;
    const auto failing = [](int, int) -> int {
      errno = gInjectedError;
      return -1;
    };
    const auto failingTruncate = [](int, off_t) -> int {
      errno = gInjectedError;
      return -1;
    };
    ReplacedCall lock(posix::Calls().flock, row.failLock ? +failing : posix::Calls().flock);
    ReplacedCall truncate(posix::Calls().ftruncate,
                          row.failLock ? posix::Calls().ftruncate : +failingTruncate);
    platform::File file;
    platform::FileIdentity identity;
    EXPECT_TRUE(platform::OpenTemporary(name, file, identity)) << row.what;
    EXPECT_EQ(std::filesystem::exists(name), row.remains) << row.what;
  }
}

// Links at an output's name are followed as the kernel's protected_symlinks would: the user's
// own, the folder owner's, or any in a folder no one else may write; another user's link in a
// folder everyone may write is not, whoever runs (root too).
TEST(PosixSharedFolder, LinksFollowedOnlyWhereTheUserMadeThem) {
  if (!IsRoot()) GTEST_SKIP() << "giving a link to another user takes root";
  static uid_t follower;
  ReplacedCall user(posix::Calls().geteuid, []() -> uid_t { return follower; });
  struct Row {
    const char* what;
    mode_t folderMode;
    uid_t linkOwner;
    uid_t follower;
    bool followed;
  };
  const Row rows[] = {
      {"another's link in a folder everyone may write (1777)", 01777, kOtherUser, 0, false},
      {"another's link in a folder everyone may write (0777)", 0777, kOtherUser, 0, false},
      {"another's link in a folder only its owner may write", 0755, kOtherUser, 0, true},
      {"the user's own link in a shared folder", 01777, kOtherUser, kOtherUser, true},
      {"the folder owner's link in a shared folder", 01777, 0, kOtherUser, true},
  };
  for (const Row& row : rows) {
    testing::TempFolder folder;
    const std::string shared = folder.File("shared");
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), row.folderMode);
    const std::string victim = folder.File("victim.txt");
    testing::WriteBytes(victim, "notes");
    const std::string link = shared + "/reach.csv";
    std::filesystem::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), row.linkOwner, row.linkOwner), 0);
    follower = row.follower;
    std::string target;
    const SystemError error = platform::FollowLinks(link, target);
    if (row.followed) {
      EXPECT_EQ(error, kNoError) << row.what;
      EXPECT_EQ(target, victim) << row.what;
    } else {
      EXPECT_EQ(error, (SystemError{Condition::UntrustedLink, 0})) << row.what;
    }
  }
}

// One rule says whether others may write a file or a folder: every user may (the mode's other
// class). It judges a temporary left at its name, a commit record and the folder of another
// user's link alike: a mode only the owner and the group may write passes all three (the group
// is the user's own under umask 002), one every user may write passes none.
TEST(PosixSharedFolder, OneRuleOfWritableByOthers) {
  const struct {
    mode_t mode;
    bool othersMayWrite;
  } rows[] = {
      {0644, false}, {0664, false}, {0620, false}, {0646, true}, {0666, true}, {0602, true},
  };
  for (const auto& row : rows) {
    testing::TempFolder folder;
    const std::string left = folder.File("reach.csv.tmp");
    const std::string record = folder.File("reach.csv.commit");
    for (const std::string& name : {left, record}) {
      testing::WriteBytes(name, "left");
      ASSERT_EQ(::chmod(name.c_str(), row.mode), 0);
    }
    platform::File file;
    platform::FileIdentity identity;
    const SystemError temporary = platform::OpenTemporary(left, file, identity);
    EXPECT_EQ(temporary, (row.othersMayWrite ? SystemError{Condition::ForeignFile, 0} : kNoError))
        << std::oct << row.mode;
    if (!temporary) platform::CloseTemporary(file);
    const SystemError own = platform::OpenOwnFile(record, file, identity);
    EXPECT_EQ(own, (row.othersMayWrite ? SystemError{Condition::AccessDenied, 0} : kNoError))
        << std::oct << row.mode;
    if (!own) platform::CloseTemporary(file);
    EXPECT_EQ(testing::ReadBytes(record), "left");
    if (!IsRoot()) continue;  // giving a link to another user takes root
    const std::string shared = folder.File("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), row.mode | 0111), 0);
    const std::string link = shared + "/reach.csv";
    std::filesystem::create_symlink(folder.File("notes.txt"), link);
    ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
    std::string target;
    EXPECT_EQ(platform::FollowLinks(link, target),
              (row.othersMayWrite ? SystemError{Condition::UntrustedLink, 0} : kNoError))
        << std::oct << row.mode;
  }
}

// The folders on the way to an output are looked at as its last part is: another user's link
// among them, in a folder others may write, is not followed (the kernel would follow it to any
// folder of the user's); links that pass are followed part by part, a relative one from its own
// folder, into the path written; a path without links stays as it was given, byte for byte.
TEST(PosixSharedFolder, LinksOnTheWayToAnOutput) {
  testing::TempFolder folder;
  const std::string base = folder.path.string();
  std::filesystem::create_directories(folder.File("home/out"));
  std::filesystem::create_directories(folder.File("private/real"));
  std::filesystem::create_symlink("real", folder.File("private/relative"));
  std::filesystem::create_symlink(folder.File("home"), folder.File("private/own"));
  EXPECT_EQ(::chmod(folder.File("private").c_str(), 0755), 0);
  struct Row {
    const char* path;
    const char* target;  // empty: refused as UntrustedLink
    bool needsRoot;
  };
  const Row rows[] = {
      {"./private//real/../real/reach.csv", "./private//real/../real/reach.csv", false},
      {"private/relative/reach.csv", "private/real/reach.csv", false},
      {"private/own/out/reach.csv", "@/home/out/reach.csv", false},
      {"shared/out/reach.csv", "", true},            // another's link in a folder of 1777
      {"private/planted/reach.csv", "@/home/reach.csv", true},  // another's, in a folder of 755
      {"private/toshared/out/reach.csv", "", true},  // an own link leading to another's
  };
  if (IsRoot()) {
    std::filesystem::create_directory(folder.File("shared"));
    ASSERT_EQ(::chmod(folder.File("shared").c_str(), 01777), 0);
    for (const char* name : {"shared/out", "private/planted"}) {
      std::filesystem::create_symlink(folder.File("home"), folder.File(name));
      ASSERT_EQ(::lchown(folder.File(name).c_str(), kOtherUser, kOtherUser), 0);
    }
    std::filesystem::create_symlink(folder.File("shared"), folder.File("private/toshared"));
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  for (const Row& row : rows) {
    if (row.needsRoot && !IsRoot()) continue;
    std::string target;
    const SystemError error = platform::FollowLinks(row.path, target);
    std::string expected = row.target;
    if (expected.starts_with('@')) expected = base + expected.substr(1);
    if (expected.empty()) {
      EXPECT_EQ(error, (SystemError{Condition::UntrustedLink, 0})) << row.path;
    } else {
      EXPECT_EQ(error, kNoError) << row.path;
      EXPECT_EQ(target, expected) << row.path;
    }
  }
  std::filesystem::current_path(previous);
}

// A FIFO or a device at a name the program writes or reads is refused without waiting: as an
// earlier output (never replaced), as SQLite's file (its checked open), and opened for reading
// it opens at once and says it is no regular file.
TEST(PosixSharedFolder, FifosAndDevicesRefusedWithoutWaiting) {
  testing::TempFolder folder;
  const std::string fifo = folder.File("reach.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  platform::OutputTarget target;
  EXPECT_EQ(platform::PrepareReplacement(fifo, platform::File{}, target),
            (SystemError{Condition::NotRegularFile, 0}));
  platform::File file;
  ASSERT_EQ(platform::OpenForReading(fifo, file), kNoError);
  EXPECT_FALSE(platform::IsRegularFile(file));
  EXPECT_EQ(platform::Close(file), kNoError);

  const platform::LibraryOpenCall call = platform::CheckedLibraryOpen();
  ASSERT_STREQ(call.name, "open");
  const auto open = reinterpret_cast<int (*)(const char*, int, int)>(call.call);
  for (const char* name : {fifo.c_str(), "/dev/null"}) {
    for (const int flags : {O_RDWR | O_CREAT, O_RDONLY}) {
      errno = 0;
      EXPECT_EQ(open(name, flags, 0644), -1) << name << " " << flags;
      EXPECT_EQ(errno, EACCES) << name;
    }
  }
  // The user's own file is opened, a link to it for writing is not, a folder is read.
  const std::string own = folder.File("own.gpkg");
  testing::WriteBytes(own, "x");
  std::filesystem::create_symlink(own, folder.File("link.gpkg"));
  const int fd = open(own.c_str(), O_RDWR | O_CREAT, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again once checked
  ::close(fd);
  EXPECT_EQ(open(folder.File("link.gpkg").c_str(), O_RDWR, 0), -1);
  const int dir = open(folder.path.c_str(), O_RDONLY, 0);
  EXPECT_GE(dir, 0);
  ::close(dir);
}

// A lock of another process on a range of a file is seen; one outside the range, or none, is
// not; a missing file is NotFound.
TEST(PosixSharedFolder, LocksOfAnotherProcessAreFound) {
  testing::TempFolder folder;
  const std::string name = folder.File("reach.gpkg");
  testing::WriteBytes(name, "x");
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(done[1]);  // the parent's closing of it ends the child's wait
    const int fd = ::open(name.c_str(), O_RDWR);
    struct flock lock{};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000002;
    lock.l_len = 1;
    const char ok = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    char end;
    const bool told = ::write(ready[1], &ok, 1) == 1 && ::read(done[0], &end, 1) >= 0;
    ::_exit(told ? 0 : 1);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  bool held = false;
  EXPECT_EQ(platform::FindHeldLock(name, 0x40000000, 512, held), kNoError);
  EXPECT_TRUE(held);
  EXPECT_EQ(platform::FindHeldLock(name, 0, 512, held), kNoError);
  EXPECT_FALSE(held);
  ::close(done[1]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(platform::FindHeldLock(name, 0x40000000, 512, held), kNoError);
  EXPECT_FALSE(held);
  EXPECT_EQ(platform::FindHeldLock(folder.File("missing"), 0, 1, held).condition,
            Condition::NotFound);
}

}  // namespace
}  // namespace veltra
