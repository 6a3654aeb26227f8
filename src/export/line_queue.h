// The lines of an export on their way from the one reader of the export (tables/keyword_source.h,
// which reads every line once for the tables, and decides the structure of its sections) to the
// reading of its blocks for the layers
// (layers/layer_pass.h), on a thread of its own: batches of lines, copied out of the read
// buffer, through a queue that holds at most kQueuedBatches of them. The reader waits while the
// queue is full, so the lines in flight never take more than that room, whatever the export.
//
// One thread puts (PutLine, SendBatch, EndLines), one takes (TakeBatch, GiveBackBatch); the
// batches are reused, so after the first few nothing is allocated.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "export/keyword_export.h"

namespace veltra {

inline constexpr std::size_t kQueuedBatches = 8;
// A batch is handed over once its text reaches this size or it holds kBatchLines lines.
inline constexpr std::size_t kBatchText = 256 * 1024;
inline constexpr std::size_t kBatchLines = 8192;

struct QueuedLine {
  std::uint64_t number;  // the line of the export, from 1
  std::uint32_t start;   // in the batch's text
  std::uint32_t length;
  bool cut;  // the condensed head of a longer line (export/condensed_line.h)
  // What the line is to the structure of the sections, as the tables' reading decided it
  // (export/keyword_export.h): the reading of the blocks takes it from here.
  SectionPart part;
};

struct LineBatch {
  std::string text;
  std::vector<QueuedLine> lines;
  // The last batch: after it no line comes. `endOfData` when the reader reached the end of the
  // export (its last checks made), with `lineCount` lines in all; false when it stopped early.
  bool last = false;
  bool endOfData = false;
  std::uint64_t lineCount = 0;
};

struct LineQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::unique_ptr<LineBatch>> full;   // in the order of the export
  std::vector<std::unique_ptr<LineBatch>> free;  // given back, for reuse
  std::size_t inFlight = 0;                      // batches put and not given back
  bool ended = false;                            // the last batch has been put
  std::unique_ptr<LineBatch> filling;            // the putting side's batch
};

// The putting side. PutLine copies the line into the batch being filled, and hands the batch
// over when it is full (waiting while kQueuedBatches are in flight).
void PutLine(LineQueue& queue, std::string_view text, std::uint64_t number, bool cut,
             SectionPart part);
// Hands over the batch being filled, if it holds a line.
void SendBatch(LineQueue& queue);
// Hands over the last batch. Called once; later calls do nothing.
void EndLines(LineQueue& queue, bool endOfData, std::uint64_t lineCount);

// The taking side: the next batch in order, waiting for it; the taker stops after the batch
// marked `last`, and gives every batch back once it has read it.
std::unique_ptr<LineBatch> TakeBatch(LineQueue& queue);
void GiveBackBatch(LineQueue& queue, std::unique_ptr<LineBatch> batch);

}  // namespace veltra
