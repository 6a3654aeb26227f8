#include "export/line_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

namespace veltra {
namespace {

// The lines come out in their order, each with its number and cut flag, however the two threads
// run; the putting side waits while kQueuedBatches are in flight, so that no more batches than
// that (and the one being filled) ever exist; the last batch says how the reading ended.
TEST(LineQueue, HandsEveryLineOverInOrderWithinItsBound) {
  LineQueue queue;
  constexpr std::uint64_t kLines = 200000;
  std::uint64_t taken = 0, largestInFlight = 0;
  bool inOrder = true, endOfData = false;
  std::uint64_t lineCount = 0;
  std::thread taker([&] {
    for (;;) {
      std::unique_ptr<LineBatch> batch = TakeBatch(queue);
      {
        std::lock_guard lock(queue.mutex);
        largestInFlight = std::max<std::uint64_t>(largestInFlight, queue.inFlight);
      }
      for (const QueuedLine& line : batch->lines) {
        const std::string text(batch->text.data() + line.start, line.length);
        inOrder = inOrder && line.number == taken + 1 &&
                  text == "line " + std::to_string(line.number) && line.cut == (line.number % 7 == 0);
        ++taken;
      }
      const bool last = batch->last;
      if (last) {
        endOfData = batch->endOfData;
        lineCount = batch->lineCount;
      }
      GiveBackBatch(queue, std::move(batch));
      if (last) return;
      // A slow taker now and then, so that the putting side meets a full queue.
      if (taken % 3 == 0) std::this_thread::yield();
    }
  });
  for (std::uint64_t n = 1; n <= kLines; ++n)
    PutLine(queue, "line " + std::to_string(n), n, n % 7 == 0, SectionPart::None);
  EndLines(queue, true, kLines);
  EndLines(queue, false, 1);  // a second end changes nothing
  taker.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(taken, kLines);
  EXPECT_TRUE(endOfData);
  EXPECT_EQ(lineCount, kLines);
  EXPECT_LE(largestInFlight, kQueuedBatches);
  EXPECT_LE(queue.free.size(), kQueuedBatches + 1);  // the batches are reused
}

}  // namespace
}  // namespace veltra
