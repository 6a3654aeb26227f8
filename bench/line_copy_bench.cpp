// Speed of the two passes line by line, on text held in memory: the scan pass copying block
// lines into the point file (CopySurfaceBlock) and the writing pass turning point lines into
// table lines (WriteProfiles). The writing channels are never opened, so the text they collect
// is dropped when a buffer fills: no file system in the figures.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "export/export_scan.h"
#include "export/remove_commas.h"
#include "tables/profile_writer.h"
#include "textio/console.h"

namespace {

// The channels of a pass, recording in one failure record, as a program gives them.
struct Channels {
  veltra::Failure failure;
  veltra::ReadChannel reading;
  veltra::WriteChannel writing;
  veltra::WriteChannel xyz;
  Channels() {
    veltra::InitReadChannel(reading, failure);
    veltra::InitWriteChannel(writing, failure);
    veltra::InitWriteChannel(xyz, failure);
  }
};

// Block lines as the exports hold them: projected coordinates of two kinds, a surveyed line of
// points some metres apart, one kind for each run of 100 lines.
std::string RealisticBlock(int lines) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> step(-6.0, 6.0);
  std::string text;
  char line[128];
  double x = 0, y = 0, z = 0;
  for (int i = 0; i < lines; ++i) {
    const bool grid = i / 100 % 2 == 0;
    if (i % 100 == 0) {
      x = grid ? 2018706.1929 : 512345.67;
      y = grid ? 336002.300634 : 4123456.70;
      z = grid ? 745.16 : 101.25;
    }
    x += step(rng);
    y += step(rng);
    z += step(rng) / 4;
    std::snprintf(line, sizeof line, grid ? "      %.4f, %.6f, %.2f\r\n" : "      %.2f, %.2f, %.2f\r\n",
                  x, y, z);
    text += line;
  }
  return text;
}

// Lines that take the copy's slow steps: commas in every byte, long lines, lines that end in LF
// alone, tabs; and lines that the whole-line copy leaves to the field reads (a lone CR).
std::string AdversarialBlock(int lines) {
  const std::string kinds[] = {
      std::string(40, ',') + "\r\n",
      "      " + std::string(300, '7') + ", 1, 2\r\n",
      "\t1.5,\t2.5,\t3.5\n",
      "      1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7\r\n",
      "      512345.67,\r4123456.70, 101.25\r\n",
  };
  std::string text;
  for (int i = 0; i < lines; ++i) text += kinds[i % std::size(kinds)];
  return text;
}

void CopyBlock(benchmark::State& state, const std::string& body) {
  static Channels run;
  const veltra::ScanChannels scan{run.reading, run.writing, veltra::ConsoleOutput(), run.failure};
  const std::string text = body + "  END:\r\n";
  const int lines = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
  for (auto _ : state) {
    veltra::HoldText(run.reading, text);
    veltra::CopySurfaceBlock(scan, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_CopySurfaceBlock_Realistic(benchmark::State& state) {
  CopyBlock(state, RealisticBlock(2000));
}
BENCHMARK(BM_CopySurfaceBlock_Realistic);

void BM_CopySurfaceBlock_Adversarial(benchmark::State& state) {
  CopyBlock(state, AdversarialBlock(2000));
}
BENCHMARK(BM_CopySurfaceBlock_Adversarial);

// The comma-free copy alone, on one realistic line.
void BM_RemoveCommas(benchmark::State& state) {
  const std::string line = "      2018706.1929, 336002.300634, 745.16";
  char out[64];
  for (auto _ : state) {
    const char* text = line.data();
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(veltra::RemoveCommas(text, text + line.size(), out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_RemoveCommas);

// The point file the scan pass makes of a block: the lines without commas, a marker line before
// every 100 of them, as for sections of 100 points.
std::string PointFile(const std::string& body) {
  std::string text;
  int lines = 0;
  for (std::size_t at = 0; at < body.size(); ++lines) {
    if (lines % 100 == 0) {
      char marker[16];
      std::snprintf(marker, sizeof marker, "s%4d\r\n", lines / 100 % 10000);
      text += marker;
    }
    const std::size_t end = body.find('\n', at) + 1;
    for (const char c : std::string_view(body).substr(at, end - at)) {
      if (c != ',') text += c;
    }
    at = end;
  }
  return text;
}

void WritePass(benchmark::State& state, const std::string& pointFile, int threads = 1) {
  static Channels run;
  const int lines = static_cast<int>(std::count(pointFile.begin(), pointFile.end(), '\n'));
  for (auto _ : state) {
    veltra::HoldText(run.reading, pointFile);
    veltra::WriteProfiles({run.reading, run.writing, run.xyz, run.failure}, "North Creek",
                          "Upper Reach", threads);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pointFile.size()));
}

// Per point: three numbers read, a CSV line and an XYZ line with seven numbers written.
void BM_WriteProfiles_Realistic(benchmark::State& state) {
  WritePass(state, PointFile(RealisticBlock(2000)));
}
BENCHMARK(BM_WriteProfiles_Realistic);

// The same on a larger point file, on 1 to 8 threads: the scaling of the pass.
void BM_WriteProfiles_Threads(benchmark::State& state) {
  static const std::string pointFile = PointFile(RealisticBlock(200000));
  WritePass(state, pointFile, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_WriteProfiles_Threads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// Numbers of 19 digits, exponents, halves that the direct path of the writer leaves to the
// general one, and lines that the buffered read leaves to the channel reads.
void BM_WriteProfiles_Adversarial(benchmark::State& state) {
  const std::string kinds[] = {
      "      1234567890.123456789 -0.000000000000000001 1e-40\r\n",
      "      1019.505 1020947.745 99.995\r\n",
      "      1.7976931348623157e300 4.9406564584124654e-324 0\r\n",
      "      512345.67\r4123456.70 101.25\r\n",
      "\t\t\t\t\t\t1\t2\t3\t4\t5\r\n",
  };
  std::string text = "s   1\r\n";
  for (int i = 0; i < 2000; ++i) text += kinds[i % std::size(kinds)];
  WritePass(state, text);
}
BENCHMARK(BM_WriteProfiles_Adversarial);

}  // namespace

BENCHMARK_MAIN();
