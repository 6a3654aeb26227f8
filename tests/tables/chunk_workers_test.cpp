#include "tables/chunk_workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace veltra {
namespace {

// Runs `scenario` on a thread of its own and fails the test at once, ending the process, when it
// has not finished within a minute: a ring that waits for ever must not hang the suite.
template <class Scenario>
void WithoutHanging(Scenario scenario) {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread runner([&] {
    scenario();
    std::lock_guard<std::mutex> held(lock);
    finished = true;
    done.notify_one();
  });
  std::unique_lock<std::mutex> held(lock);
  if (!done.wait_for(held, std::chrono::minutes(1), [&] { return finished; })) {
    ADD_FAILURE() << "the ring hangs";
    std::_Exit(1);
  }
  held.unlock();
  runner.join();
}

// A reader filling `chunks` chunks, chunk n with the one point " n 0 0", `bad` (if any) with a
// line that is no number.
void Fill(ChunkRing& ring, int chunks, int bad) {
  for (int n = 0; n < chunks; ++n) {
    Chunk* const chunk = ChunkToFill(ring);
    if (chunk == nullptr) return;
    ClearChunk(*chunk, {});
    const std::string line = n == bad ? " x 0 0" : " " + std::to_string(n) + " 0 0";
    AddChunkLine(*chunk, ChunkLineKind::PointText, line);
    HandOverFilled(ring, n + 1 == chunks);
  }
}

// What the writer saw: the chunks in order, and where it stopped.
struct Written {
  int chunks = 0;
  bool inOrder = true;
  bool stoppedAtBad = false;
};

Written Drive(std::size_t ringSize, int workers, int chunks, int bad = -1) {
  Written written;
  ChunkRing ring;
  StartRing(ring, ringSize, workers, {});
  std::thread reader(Fill, std::ref(ring), chunks, bad);
  while (const Chunk* chunk = ChunkToWrite(ring)) {
    const ChunkLine& line = chunk->lines[0];
    if (line.numbers.status != RealStatus::Ok) {
      // As the failure stop leaves the pass: the ring stops with chunks still out.
      written.stoppedAtBad = true;
      break;
    }
    written.inOrder = written.inOrder && line.numbers.XYZ[0] == written.chunks;
    ++written.chunks;
    ReleaseWritten(ring);
  }
  StopRing(ring);
  reader.join();
  return written;
}

TEST(ChunkRing, EveryChunkComesBackInOrderWithAnyNumberOfWorkers) {
  for (const int workers : {0, 1, 4}) {
    for (const int chunks : {1, 6, 20}) {  // fewer, as many and more chunks than the ring holds
      WithoutHanging([&] {
        const Written written = Drive(6, workers, chunks);
        EXPECT_EQ(written.chunks, chunks) << workers << " workers";
        EXPECT_TRUE(written.inOrder) << workers << " workers";
      });
    }
  }
}

TEST(ChunkRing, AFailureInAChunkThatOthersHavePassedEndsEveryHand) {
  for (const int workers : {0, 1, 4}) {
    WithoutHanging([&] {
      // Chunk 9 fails while the workers have prepared those after it and the reader waits.
      const Written written = Drive(6, workers, 40, 9);
      EXPECT_EQ(written.chunks, 9) << workers << " workers";
      EXPECT_TRUE(written.stoppedAtBad) << workers << " workers";
      EXPECT_TRUE(written.inOrder) << workers << " workers";
    });
  }
}

TEST(PassThreadCount, OneToTheMost) {
  EXPECT_EQ(PassThreadCount(0), 1);
  EXPECT_EQ(PassThreadCount(1), 1);
  EXPECT_EQ(PassThreadCount(3), 3);
  EXPECT_EQ(PassThreadCount(1000), kMaxPassThreads);
  EXPECT_EQ(PassThreadCount(1000, kMaxExportPassThreads), kMaxExportPassThreads);
}

}  // namespace
}  // namespace veltra
