/*
 * Moves export lines in batches from one putting thread to one taking thread. PutLine fills a
 * batch without the lock, Hand queues it in `full`, TakeBatch pops it, and GiveBackBatch puts it
 * in `free`, where FreshBatch finds it again. `filling` and `ended` are used outside the mutex, so
 * they belong to the putting thread alone.
 */
#include "export/line_queue.h"

#include <utility>

namespace veltra {

namespace {

std::unique_ptr<LineBatch> FreshBatch(LineQueue& queue) {
  std::unique_ptr<LineBatch> batch;
  {
    std::lock_guard lock(queue.mutex);
    if (!queue.free.empty()) {
      batch = std::move(queue.free.back());
      queue.free.pop_back();
    }
  }
  if (!batch) {
    batch = std::make_unique<LineBatch>();
    batch->text.reserve(kBatchText + 4096);
    batch->lines.reserve(kBatchLines);
  }
  // Clearing keeps the reserved capacity, which makes reuse cheap.
  batch->text.clear();
  batch->lines.clear();
  batch->last = false;
  batch->endOfData = false;
  batch->lineCount = 0;
  return batch;
}

void Hand(LineQueue& queue, std::unique_ptr<LineBatch> batch) {
  std::unique_lock lock(queue.mutex);
  // Taking a batch does not lower inFlight, only giving it back does: a taker holding all eight
  // would block this wait forever.
  queue.changed.wait(lock, [&] { return queue.inFlight < kQueuedBatches; });
  ++queue.inFlight;
  queue.full.push_back(std::move(batch));
  queue.changed.notify_all();
}

}  // namespace

void PutLine(LineQueue& queue, std::string_view text, std::uint64_t number, bool cut,
             SectionPart part) {
  if (queue.ended) return;
  if (!queue.filling) queue.filling = FreshBatch(queue);
  LineBatch& batch = *queue.filling;
  // Recorded before the append, while the text's size is still this line's start: after lines of
  // 10 and 5 bytes, the third starts at 15.
  batch.lines.push_back({number, static_cast<std::uint32_t>(batch.text.size()),
                         static_cast<std::uint32_t>(text.size()), cut, part});
  batch.text.append(text);
  if (batch.text.size() >= kBatchText || batch.lines.size() >= kBatchLines) SendBatch(queue);
}

void SendBatch(LineQueue& queue) {
  if (!queue.filling || queue.filling->lines.empty()) return;
  Hand(queue, std::move(queue.filling));
}

void EndLines(LineQueue& queue, bool endOfData, std::uint64_t lineCount) {
  if (queue.ended) return;
  if (!queue.filling) queue.filling = FreshBatch(queue);
  // Handed over even without lines, since the taker stops at `last`.
  queue.filling->last = true;
  queue.filling->endOfData = endOfData;
  queue.filling->lineCount = lineCount;
  Hand(queue, std::move(queue.filling));
  queue.ended = true;
}

std::unique_ptr<LineBatch> TakeBatch(LineQueue& queue) {
  std::unique_lock lock(queue.mutex);
  queue.changed.wait(lock, [&] { return !queue.full.empty(); });
  std::unique_ptr<LineBatch> batch = std::move(queue.full.front());
  queue.full.pop_front();
  return batch;
}

void GiveBackBatch(LineQueue& queue, std::unique_ptr<LineBatch> batch) {
  std::lock_guard lock(queue.mutex);
  --queue.inFlight;
  queue.free.push_back(std::move(batch));
  queue.changed.notify_all();
}

}  // namespace veltra
