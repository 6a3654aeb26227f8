// The POSIX backend: how each system error becomes a failure code, with the calls made to fail
// through the backend's table of system calls, descriptors that another program may hand over
// (non-blocking pipes), and the processors the process may use.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_files.h"
#include "textio/platform.h"
#include "textio/posix/system_calls.h"
#include "textio/read_channel.h"

namespace veltra {
namespace {

namespace posix = platform::posix_detail;

// What the failing calls below set errno to, and how often the open was asked for.
int gInjectedError = 0;
int gOpenCalls = 0;

int FailingOpen(const char*, int, mode_t) {
  ++gOpenCalls;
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

// Every test starts and ends with the system's own calls in the table.
class PosixFailureCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    posix::Calls() = posix::SystemsOwnCalls();
    gOpenCalls = 0;
  }
  void TearDown() override { posix::Calls() = posix::SystemsOwnCalls(); }
};

// Opening and creating map the error of open() alike. ENOENT tells a missing file (2) from a
// missing folder on the path (3) by looking at the file's folder, which is real here.
TEST_F(PosixFailureCodes, OpenErrorsByNumber) {
  testing::TempFolder folder;
  const std::string inFolder = folder.File("reach.txt");
  const std::string inMissingFolder = folder.File("missing/reach.txt");
  const struct Row {
    int error;
    const std::string& path;
    int code;
  } rows[] = {
      {ENOENT, inFolder, 2},
      {ENOENT, inMissingFolder, 3},
      {ENOTDIR, inFolder, 3},  // a file used as a folder on the path
      {EMFILE, inFolder, 4},
      {ENFILE, inFolder, 4},
      {EACCES, inFolder, 5},
      {EPERM, inFolder, 5},
      {EISDIR, inFolder, 5},
      {EROFS, inFolder, 5},
      {ENAMETOOLONG, inFolder, ENAMETOOLONG},  // any other number stays as it is
      {ELOOP, inFolder, ELOOP},
      {ENOSPC, inFolder, ENOSPC},
  };
  posix::Calls().open = FailingOpen;
  for (const Row& row : rows) {
    gInjectedError = row.error;
    platform::File file;
    EXPECT_EQ(platform::OpenForReading(row.path, file), row.code) << "errno " << row.error;
    EXPECT_EQ(platform::CreateForWriting(row.path, file), row.code) << "errno " << row.error;
  }
}

// A path that no file can have is refused with code 3 before the system is asked.
TEST_F(PosixFailureCodes, PathsRefusedBeforeOpening) {
  posix::Calls().open = FailingOpen;
  gInjectedError = EIO;
  for (const std::string& path :
       {std::string(260, 'p'), std::string("out/dummy.out\0.csv", 18), std::string(1, '\0')}) {
    platform::File file;
    EXPECT_EQ(platform::OpenForReading(path, file), 3) << path.size();
    EXPECT_EQ(platform::CreateForWriting(path, file), 3) << path.size();
  }
  EXPECT_EQ(gOpenCalls, 0);
}

// A folder opens for reading on POSIX; the backend takes it as access denied.
TEST_F(PosixFailureCodes, FolderOpenedForReadingIsAccessDenied) {
  testing::TempFolder folder;
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(folder.path.string(), file), 5);
}

// Reading, writing and closing pass the system's number on unchanged; on standard output a
// descriptor that takes no text (EBADF) and a missing stream are "no usable standard output".
TEST_F(PosixFailureCodes, TransferErrorsByNumber) {
  posix::Calls().read = FailingRead;
  posix::Calls().write = FailingWrite;
  posix::Calls().close = FailingClose;
  const platform::File file{100};
  char buffer[16];
  std::size_t got = 99;

  gInjectedError = ECONNRESET;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), ECONNRESET);
  EXPECT_EQ(got, 0u);
  gInjectedError = ENOSPC;
  EXPECT_EQ(platform::Write(file, "text", 4), ENOSPC);
  EXPECT_EQ(platform::Close(file), ENOSPC);
  gInjectedError = EBADF;
  EXPECT_EQ(platform::Write(file, "text", 4), EBADF);  // a file: its own number
  EXPECT_EQ(platform::Close(file), EBADF);
  gInjectedError = EINTR;
  EXPECT_EQ(platform::Close(file), 0);  // released all the same

  const struct Row {
    platform::StreamKind kind;
    int error;
    int code;
  } console[] = {
      {platform::StreamKind::Redirected, EBADF, 105},
      {platform::StreamKind::Console, EBADF, 105},
      {platform::StreamKind::Missing, 0, 105},
      {platform::StreamKind::Redirected, EPIPE, EPIPE},
      {platform::StreamKind::Redirected, ENOSPC, ENOSPC},
  };
  for (const Row& row : console) {
    gInjectedError = row.error;
    EXPECT_EQ(platform::WriteConsoleText("Reading ", 8, row.kind), row.code) << row.error;
  }
}

// An interrupted call is made again: the caller never sees EINTR.
TEST_F(PosixFailureCodes, InterruptedCallsAreRepeated) {
  static int interruptions;
  interruptions = 2;
  posix::Calls().read = [](int fd, void* buffer, std::size_t size) -> ssize_t {
    if (interruptions > 0) {
      --interruptions;
      errno = EINTR;
      return -1;
    }
    return ::read(fd, buffer, size);
  };
  testing::TempFolder folder;
  testing::WriteBytes(folder.File("f"), "abc");
  platform::File file;
  ASSERT_EQ(platform::OpenForReading(folder.File("f"), file), 0);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "abc");
  EXPECT_EQ(interruptions, 0);
  EXPECT_EQ(platform::Close(file), 0);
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
  EXPECT_FALSE(HasFailed(failure)) << failure.code;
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
  EXPECT_EQ(platform::Write(platform::File{ends[1]}, text.data(), text.size()), 0);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(drained, filled + text.size());  // a pipe takes 4096 bytes whole or not at all
}

// The processor count follows the affinity (as taskset sets it), which
// std::thread::hardware_concurrency does not.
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

}  // namespace
}  // namespace veltra
