// Speed and memory of the whole-export reader (export/export_blocks.h), its lines given from
// memory: the reader over an export of cross-sections with cut lines and surface lines, beside
// the keyword reader of the tables over the same lines (TakeExportLine, every surface point
// through ParseSurfacePoint), so that the cost of the records shows against the reading the
// tables do already; then one cross-section of a million ground points, its lines made one at a
// time and never held, with the storage its record holds at its END: and the process's peak
// resident memory (Linux: VmHWM of /proc/self/status), which must stay below 64 MiB.
//
// Run it first (--benchmark_filter=MillionPoint) for a peak that no other benchmark's export
// has raised.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/export_blocks.h"
#include "export/keyword_export.h"
#include "export/surface_point.h"

namespace {

// Cross-sections as bench/throughput generates them: a heading, bank positions, a cut line,
// 20 to 200 surface points in projected coordinates of two styles, the END: after them, CR LF.
std::string SectionsText(std::size_t size) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string text = "BEGIN CROSS-SECTIONS:\r\n\r\n";
  char line[1024];
  for (int section = 0; text.size() < size; ++section) {
    const bool grid = unit(rng) < 0.5;
    double x = grid ? 2.0e6 + 1.0e5 * unit(rng) : 4.0e5 + 2.0e5 * unit(rng);
    double y = grid ? 3.0e5 + 1.0e5 * unit(rng) : 4.0e6 + 2.0e5 * unit(rng);
    double z = grid ? 600 + 300 * unit(rng) : 50 + 250 * unit(rng);
    const double dx = 12 * unit(rng) - 6, dy = 12 * unit(rng) - 6;
    std::snprintf(line, sizeof line,
                  "  CROSS-SECTION:\r\n    STREAM ID: North Creek\r\n    REACH ID: Upper Reach\r\n"
                  "    STATION: %.1f\r\n    NODE NAME: \r\n    BANK POSITIONS: 0.21, 0.77\r\n"
                  "    CUT LINE:\r\n      %.2f, %.2f\r\n      %.2f, %.2f\r\n    SURFACE LINE:\r\n",
                  100000 - section * 0.75, x, y, x + 40 * dx, y + 40 * dy);
    text += line;
    const int points = 20 + static_cast<int>(181 * unit(rng));
    for (int i = 0; i < points; ++i) {
      std::snprintf(line, sizeof line,
                    grid ? "      %.4f, %.6f, %.2f\r\n" : "      %.2f, %.2f, %.2f\r\n", x, y, z);
      text += line;
      x += dx * (0.2 + 1.3 * unit(rng));
      y += dy * (0.2 + 1.3 * unit(rng));
      z += 3 * unit(rng) - 1.5;
    }
    text += "  END:\r\n\r\n";
  }
  text += "END CROSS-SECTIONS:\r\n";
  return text;
}

const std::string& Export() {
  static const std::string text = SectionsText(8'000'000);
  return text;
}

// Calls take(line, number) for every line of the text, its CR LF dropped.
template <typename Take>
std::uint64_t EachLine(std::string_view text, Take take) {
  std::uint64_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    take(line, ++number);
  }
  return number;
}

bool CountPoints(void* context, veltra::RecordKind kind, veltra::ExportRecords& records) {
  if (kind == veltra::RecordKind::CrossSection)
    *static_cast<std::uint64_t*>(context) += records.section.groundPoints.size();
  return true;
}

// The part of each line in the sections' structure, as the tables' reading gives it with the
// line (tables/keyword_source.h); made once, outside the timing.
const std::vector<veltra::SectionPart>& Parts() {
  static const std::vector<veltra::SectionPart> parts = [] {
    std::vector<veltra::SectionPart> made;
    veltra::KeywordExport reader;
    EachLine(Export(), [&](std::string_view line, std::uint64_t n) {
      made.push_back(veltra::TakeExportLine(reader, line, n) == veltra::ExportLineRole::SurfacePoint
                         ? veltra::SectionPart::SurfacePoint
                         : reader.lastPart);
    });
    return made;
  }();
  return parts;
}

void BM_ExportBlocks(benchmark::State& state) {
  const std::string& text = Export();
  const std::vector<veltra::SectionPart>& parts = Parts();
  std::uint64_t points = 0;
  for (auto _ : state) {
    veltra::ExportBlocks blocks;
    blocks.sink = {CountPoints, &points};
    const std::uint64_t lines =
        EachLine(text, [&blocks, &parts](std::string_view line, std::uint64_t n) {
          veltra::TakeBlockLine(blocks, line, parts[n - 1], n);
        });
    if (!veltra::FinishExportBlocks(blocks, lines)) state.SkipWithError("the export failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["points"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportBlocks)->Unit(benchmark::kMillisecond);

// The tables' keyword reader over the same lines, each surface point parsed as its workers do.
void BM_KeywordExportWithPoints(benchmark::State& state) {
  const std::string& text = Export();
  for (auto _ : state) {
    veltra::KeywordExport reader;
    const std::uint64_t lines = EachLine(text, [&reader](std::string_view line, std::uint64_t n) {
      if (veltra::TakeExportLine(reader, line, n) == veltra::ExportLineRole::SurfacePoint)
        benchmark::DoNotOptimize(veltra::ParseSurfacePoint(line));
    });
    benchmark::DoNotOptimize(veltra::FinishExport(reader, lines));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_KeywordExportWithPoints)->Unit(benchmark::kMillisecond);

double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024;
    }
  }
  return 0;
}

template <typename T>
double CapacityBytes(const std::vector<T>& list) {
  return static_cast<double>(list.capacity() * sizeof(T));
}

bool KeepRecordSize(void* context, veltra::RecordKind kind, veltra::ExportRecords& r) {
  if (kind == veltra::RecordKind::CrossSection) {
    *static_cast<double*>(context) = CapacityBytes(r.section.groundPoints) +
                                     CapacityBytes(r.section.cutLine) +
                                     CapacityBytes(r.section.nValues);
  }
  return true;
}

// One cross-section of a million ground points, made line by line as the reader takes them.
void BM_MillionPointSection(benchmark::State& state) {
  constexpr int kPoints = 1'000'000;
  double recordBytes = 0;
  for (auto _ : state) {
    veltra::ExportBlocks blocks;
    blocks.sink = {KeepRecordSize, &recordBytes};
    using veltra::SectionPart;
    std::uint64_t n = 0;
    const std::pair<const char*, SectionPart> opening[] = {
        {"BEGIN CROSS-SECTIONS:", SectionPart::None}, {"CROSS-SECTION:", SectionPart::Opens},
        {"STREAM ID: Long", SectionPart::River},      {"REACH ID: One", SectionPart::Reach},
        {"STATION: 1", SectionPart::Station},         {"CUT LINE:", SectionPart::None},
        {"0, 0", SectionPart::None},                  {"1000, 0", SectionPart::None},
        {"SURFACE LINE:", SectionPart::SurfaceOpens}};
    for (const auto& [text, part] : opening) veltra::TakeBlockLine(blocks, text, part, ++n);
    char line[96];
    for (int i = 0; i < kPoints; ++i) {
      std::snprintf(line, sizeof line, "      %.4f, %.6f, %.2f", 2084743.3737 + i * 0.001,
                    376377.461898, 600 + (i % 1000) * 0.01);
      veltra::TakeBlockLine(blocks, line, SectionPart::SurfacePoint, ++n);
    }
    veltra::TakeBlockLine(blocks, "END:", SectionPart::Ends, ++n);
    veltra::TakeBlockLine(blocks, "END CROSS-SECTIONS:", SectionPart::None, ++n);
    if (!veltra::FinishExportBlocks(blocks, n)) state.SkipWithError("the export failed");
  }
  state.counters["record_MiB"] = recordBytes / (1024 * 1024);
  state.counters["peak_resident_MiB"] = PeakResidentMiB();
  state.counters["points"] =
      benchmark::Counter(static_cast<double>(kPoints) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MillionPointSection)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
