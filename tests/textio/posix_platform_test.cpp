// The POSIX backend on descriptors that another program may hand over (non-blocking pipes), and
// on the processors the process may use.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "textio/platform.h"
#include "textio/read_channel.h"

namespace veltra {
namespace {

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
