// The worker threads of the writing pass and the ordered hand-over of its chunks.
//
// A ring of chunks goes round three hands, in the order of the file: the reader fills a free
// chunk and hands it over, a worker prepares it (PrepareChunk), and the writer takes it back
// once it is prepared, writes its lines and frees it. Each hand waits only for the next chunk it
// needs; the ring's size bounds the memory whatever the size of the file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "tables/point_chunk.h"

namespace veltra {

// Beyond this many threads in the converter's pass the writing of the lines in order takes all
// the time that more workers would save.
inline constexpr int kMaxPassThreads = 8;
// The same bound for a pass fed by an export's keyword reader, whose workers also read the
// points' text: at 16 its reader and its writing thread bound it, and every thread more would
// only add chunks to the ring (about 0.6 MiB each), that is memory.
inline constexpr int kMaxExportPassThreads = 16;

// The threads of the pass for `processors` processors: at least 1, at most `most`.
int PassThreadCount(int processors, int most = kMaxPassThreads);

struct ChunkRing {
  std::vector<Chunk> chunks;
  ChunkNames names;
  bool formatLines = true;  // PrepareChunk's: false where no table is written
  std::vector<std::thread> workers;
  std::mutex lock;
  // The reader waits on `freed`, the workers on `filled`, the writer on `prepared`, which every
  // hand-over of a filled chunk and every prepared chunk signals: the writer may wait for either
  // (and prepares a chunk itself when no worker has taken it, so the ring runs with no worker).
  std::condition_variable freed, filled, prepared;
  // Chunks so far, counted on without wrapping: chunk n is chunks[n % size]. Under the lock,
  // always writtenCount <= takenCount <= filledCount <= writtenCount + chunks.size().
  std::size_t filledCount = 0, takenCount = 0, writtenCount = 0;
  bool readingDone = false;  // the reader has handed over its last chunk
  bool stopping = false;
};

// `chunkCount` chunks and up to `workerCount` workers (fewer, or none, when the system gives no
// more threads), which put `names` into the CSV lines (or, with `formatLines` false, put no line
// together: PrepareChunk).
void StartRing(ChunkRing& ring, std::size_t chunkCount, int workerCount, ChunkNames names,
               bool formatLines = true);

// The reader: the next chunk to fill, once the writer has freed it (nullptr once the ring stops);
// then the hand-over, `last` when no chunk follows.
Chunk* ChunkToFill(ChunkRing& ring);
void HandOverFilled(ChunkRing& ring, bool last);

// The writer: the next chunk in order, once it is prepared (by the writer itself when no worker
// has taken it yet), or nullptr after the last one; then its release.
Chunk* ChunkToWrite(ChunkRing& ring);
void ReleaseWritten(ChunkRing& ring);

// Ends the workers, at once: after the writer has had the last chunk, or when the pass leaves
// early (a failure stop that returns, as the tests' does). The reader's wait for a chunk ends too.
void StopRing(ChunkRing& ring);

}  // namespace veltra
