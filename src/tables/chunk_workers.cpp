#include "tables/chunk_workers.h"

#include <algorithm>
#include <system_error>

#include "number/extended_precision.h"

namespace veltra {

namespace {

void RunWorker(ChunkRing& ring) {
  // The arithmetic of every thread runs with a 64-bit significand, as the program's own does.
  SetExtendedPrecision();
  std::unique_lock<std::mutex> held(ring.lock);
  for (;;) {
    while (ring.takenCount == ring.filledCount && !ring.stopping) ring.filled.wait(held);
    if (ring.stopping) return;
    Chunk& chunk = ring.chunks[ring.takenCount++ % ring.chunks.size()];
    held.unlock();
    PrepareChunk(chunk, ring.names, ring.formatLines);
    held.lock();
    chunk.prepared = true;
    ring.prepared.notify_one();
  }
}

}  // namespace

int PassThreadCount(int processors, int most) { return std::clamp(processors, 1, most); }

void StartRing(ChunkRing& ring, std::size_t chunkCount, int workerCount, ChunkNames names,
               bool formatLines) {
  ring.chunks = std::vector<Chunk>(chunkCount);
  ring.names = names;
  ring.formatLines = formatLines;
  try {
    for (int i = 0; i < workerCount; ++i) ring.workers.emplace_back(RunWorker, std::ref(ring));
  } catch (const std::system_error&) {
    // The system gives no more threads: the pass goes on with those it has (the writer
    // prepares what no worker takes).
  }
}

Chunk* ChunkToFill(ChunkRing& ring) {
  std::unique_lock<std::mutex> held(ring.lock);
  while (ring.filledCount - ring.writtenCount == ring.chunks.size() && !ring.stopping)
    ring.freed.wait(held);
  if (ring.stopping) return nullptr;
  return &ring.chunks[ring.filledCount % ring.chunks.size()];
}

void HandOverFilled(ChunkRing& ring, bool last) {
  {
    std::lock_guard<std::mutex> held(ring.lock);
    ++ring.filledCount;
    ring.readingDone = last;
  }
  ring.filled.notify_one();
  // The writer may be waiting for this chunk to be filled (to prepare it itself, with no worker
  // free), or, after the last one, for a chunk that never comes.
  ring.prepared.notify_one();
}

Chunk* ChunkToWrite(ChunkRing& ring) {
  std::unique_lock<std::mutex> held(ring.lock);
  for (;;) {
    if (ring.writtenCount < ring.filledCount) {
      Chunk& chunk = ring.chunks[ring.writtenCount % ring.chunks.size()];
      if (chunk.prepared) return &chunk;
      if (ring.takenCount == ring.writtenCount) {
        // No worker has it yet: rather than wait, the writer prepares it itself.
        ++ring.takenCount;
        held.unlock();
        PrepareChunk(chunk, ring.names, ring.formatLines);
        held.lock();
        chunk.prepared = true;
        return &chunk;
      }
    } else if (ring.readingDone) {
      return nullptr;
    }
    ring.prepared.wait(held);
  }
}

void ReleaseWritten(ChunkRing& ring) {
  {
    std::lock_guard<std::mutex> held(ring.lock);
    ring.chunks[ring.writtenCount % ring.chunks.size()].prepared = false;
    ++ring.writtenCount;
  }
  ring.freed.notify_one();
}

void StopRing(ChunkRing& ring) {
  {
    std::lock_guard<std::mutex> held(ring.lock);
    ring.stopping = true;
  }
  ring.filled.notify_all();
  ring.freed.notify_all();
  ring.prepared.notify_all();
  for (std::thread& worker : ring.workers) worker.join();
  ring.workers.clear();
}

}  // namespace veltra
