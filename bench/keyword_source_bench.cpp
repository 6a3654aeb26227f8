// Speed of VELTRA_BATCH's reading of an export held in memory: the whole writing pass on 1 to 15
// threads (WriteTables, its table channels never opened, so that the text they collect is
// dropped when a buffer fills: no file system in the figures, and the reader thread, which goes
// through the export line by line, sets the pace from a few threads on), then its hands one at
// a time: the line reader alone (KeywordReader, every line peeked and taken, as a pass that
// reads every block would), the reader going through the export by its keywords into chunks
// (KeywordChunks), a worker preparing a chunk of surface points (PrepareChunk), and
// ParseSurfacePoint alone.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "export/keyword_reader.h"
#include "tables/keyword_source.h"
#include "tables/table_pass.h"
#include "tables/point_chunk.h"
#include "export/surface_point.h"

namespace {

// Cross-sections as bench/throughput generates them: a heading, a cut line, 20 to 200 surface
// points in projected coordinates of two styles, the END: after them, CR LF.
std::string SectionsText(std::size_t size) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string text = "NUMBER OF CROSS-SECTIONS: 1\r\n\r\n";
  char line[1024];
  for (int section = 0; text.size() < size; ++section) {
    const bool grid = unit(rng) < 0.5;
    double x = grid ? 2.0e6 + 1.0e5 * unit(rng) : 4.0e5 + 2.0e5 * unit(rng);
    double y = grid ? 3.0e5 + 1.0e5 * unit(rng) : 4.0e6 + 2.0e5 * unit(rng);
    double z = grid ? 600 + 300 * unit(rng) : 50 + 250 * unit(rng);
    const double dx = 12 * unit(rng) - 6, dy = 12 * unit(rng) - 6;
    std::snprintf(line, sizeof line,
                  "CROSS-SECTION:\r\n    STREAM ID: North Creek\r\n    REACH ID: Upper Reach\r\n"
                  "    STATION: %.1f\r\n    NODE NAME: \r\n    BANK POSITIONS: 0.21, 0.77\r\n"
                  "    CUT LINE:\r\n      %.2f, %.2f\r\n      %.2f, %.2f\r\n    SURFACE LINE:\r\n",
                  100000 - section * 0.75, x, y, x + 40 * dx, y + 40 * dy);
    text += line;
    const int points = 20 + static_cast<int>(181 * unit(rng));
    for (int i = 0; i < points; ++i) {
      std::snprintf(line, sizeof line, grid ? "      %.4f, %.6f, %.2f\r\n" : "      %.2f, %.2f, %.2f\r\n",
                    x, y, z);
      text += line;
      x += dx * (0.2 + 1.3 * unit(rng));
      y += dy * (0.2 + 1.3 * unit(rng));
      z += 3 * unit(rng) - 1.5;
    }
    text += "  END:\r\n\r\n";
  }
  return text;
}

const std::string& Export() {
  static const std::string text = SectionsText(8'000'000);
  return text;
}

// The pass on the threads given, as VELTRA_BATCH runs it.
void BM_WriteTables_Threads(benchmark::State& state) {
  const std::string& text = Export();
  veltra::Failure readFailure, tableFailure;
  veltra::ReadChannel in;
  veltra::InitReadChannel(in, readFailure);
  veltra::WriteChannel csv, xyz;
  veltra::InitWriteChannel(csv, tableFailure);
  veltra::InitWriteChannel(xyz, tableFailure);
  for (auto _ : state) {
    state.PauseTiming();
    veltra::HoldText(in, text);
    veltra::KeywordSource source(in, readFailure);
    state.ResumeTiming();
    const veltra::TablePass pass{csv, xyz, tableFailure, {}, static_cast<int>(state.range(0))};
    veltra::WriteTables(pass, veltra::KeywordChunks(source), readFailure);
    if (veltra::HasFailed(tableFailure)) state.SkipWithError("the pass failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_WriteTables_Threads)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);

// The line reader alone: every line of the export peeked and taken, its role given.
void BM_KeywordReader(benchmark::State& state) {
  const std::string& text = Export();
  veltra::Failure failure;
  veltra::ReadChannel in;
  veltra::InitReadChannel(in, failure);
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    veltra::HoldText(in, text);
    veltra::KeywordReader reader(in, failure);
    state.ResumeTiming();
    while (veltra::PeekExportLine(reader)) benchmark::DoNotOptimize(veltra::TakePeekedLine(reader));
    if (veltra::HasFailed(failure)) state.SkipWithError("the export failed");
    lines += static_cast<std::int64_t>(reader.lineNumber);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["time_per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                 benchmark::Counter::kIsRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeywordReader)->Unit(benchmark::kMillisecond);

// The reader into chunks: the whole export into one chunk, filled again and again.
void BM_KeywordChunks(benchmark::State& state) {
  const std::string& text = Export();
  veltra::Chunk chunk;
  std::int64_t lines = 0;
  veltra::Failure failure;
  veltra::ReadChannel in;
  veltra::InitReadChannel(in, failure);
  for (auto _ : state) {
    state.PauseTiming();
    veltra::HoldText(in, text);
    veltra::KeywordSource source(in, failure);
    state.ResumeTiming();
    const veltra::ChunkSource chunks = veltra::KeywordChunks(source);
    while (chunks.fill(chunks.context, chunk)) benchmark::DoNotOptimize(chunk.lineCount);
    if (veltra::HasFailed(failure)) state.SkipWithError("the export failed");
    lines += static_cast<std::int64_t>(source.reader.lineNumber);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["time_per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                 benchmark::Counter::kIsRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeywordChunks)->Unit(benchmark::kMillisecond);

// The chunks of the export as the reader fills them, each prepared as a worker does.
void BM_PrepareChunks(benchmark::State& state) {
  const std::string& text = Export();
  veltra::Failure failure;
  veltra::ReadChannel in;
  veltra::InitReadChannel(in, failure);
  veltra::HoldText(in, text);
  veltra::KeywordSource source(in, failure);
  const veltra::ChunkSource chunks = veltra::KeywordChunks(source);
  std::vector<veltra::Chunk> filled(1);
  while (chunks.fill(chunks.context, filled.back())) filled.emplace_back();
  for (auto _ : state) {
    for (veltra::Chunk& chunk : filled) veltra::PrepareChunk(chunk, {});
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PrepareChunks)->Unit(benchmark::kMillisecond);

void BM_ParseSurfacePoint(benchmark::State& state) {
  const std::vector<std::string> lines = {"      2084743.3737, 376377.461898, 676.52",
                                          "      447961.25, 4138634.34, 67.63"};
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      benchmark::DoNotOptimize(veltra::ParseSurfacePoint(line));
      bytes += line.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseSurfacePoint);

}  // namespace

BENCHMARK_MAIN();
