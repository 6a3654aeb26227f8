// Speed of the number writer behind every table field: the table values through the direct
// path (constant widths, as the tables call it, and widths known only at run time), the general
// path alone, and values that the direct path leaves to the general one or that take the exact
// expansion. Built by bench/CMakeLists.txt; bench/micro runs it.

#include "number/fixed_format.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

using veltra::FixedFormatBound;
using veltra::FormatFixed;

// Points of the kind the export files hold: plan coordinates of some 10^5 to 10^6 metres,
// elevations of tens to hundreds of metres, Stations from 0 up to about a hundred.
struct Point {
  double x, y, station, z;
};

std::vector<Point> TablePoints() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> x(300000.0, 2100000.0);
  std::uniform_real_distribution<double> y(4000000.0, 4200000.0);
  std::uniform_real_distribution<double> station(0.0, 99.0);
  std::uniform_real_distribution<double> z(-20.0, 900.0);
  std::vector<Point> points = {{2018706.1929, 4123456.70, 0.0, 745.16},
                               {336002.300634, 4123466.7, 12.5, 101.25},
                               {512345.67, 4123456.70, 99.995, 99.8}};
  while (points.size() < 4096) points.push_back({x(rng), y(rng), station(rng), z(rng)});
  return points;
}

// Values that land on the decisions or off the usual magnitudes.
const std::vector<double>& AdversarialValues() {
  static const std::vector<double> values = {
      0.125, -0.125, 2.675, 101.255, 512345.125, 99.995, 1019.505, 1020947.745,  // halves
      1000000000000000.125, 0x1.00004p+0,  // ties at the 18th digit
      -0.004, -0.0, 0.0,
      1e20, 6.5e35, 0x1.fffffffffffffp118,       // huge, fixed
      1e-20, 0x1p-116,                           // tiny, fixed
      1e36, 1e300, 1e-40, 0x1p-1074, 4e-310,     // exponent form, subnormals
  };
  return values;
}

// One CSV line and one XYZ line: seven numbers.
void BM_TableLine(benchmark::State& state) {
  const std::vector<Point> points = TablePoints();
  char out[7][FixedFormatBound(14, 2)];
  std::size_t i = 0;
  for (auto _ : state) {
    const Point& p = points[i++ & (points.size() - 1)];
    std::size_t n = FormatFixed(out[0], p.x, 14, 2);
    n += FormatFixed(out[1], p.y, 13, 2);
    n += FormatFixed(out[2], p.z, 8, 2);
    n += FormatFixed(out[3], p.x, 14, 2);
    n += FormatFixed(out[4], p.y, 13, 2);
    n += FormatFixed(out[5], p.station, 5, 2);
    n += FormatFixed(out[6], p.z, 8, 2);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 7);
}
BENCHMARK(BM_TableLine);

// The same seven numbers through the general path alone: what the direct path saves.
void BM_TableLineGeneral(benchmark::State& state) {
  using veltra::fixed_format_detail::FormatFixedGeneral;
  const std::vector<Point> points = TablePoints();
  char out[7][FixedFormatBound(14, 2)];
  std::size_t i = 0;
  for (auto _ : state) {
    const Point& p = points[i++ & (points.size() - 1)];
    std::size_t n = FormatFixedGeneral(out[0], p.x, 14, 2);
    n += FormatFixedGeneral(out[1], p.y, 13, 2);
    n += FormatFixedGeneral(out[2], p.z, 8, 2);
    n += FormatFixedGeneral(out[3], p.x, 14, 2);
    n += FormatFixedGeneral(out[4], p.y, 13, 2);
    n += FormatFixedGeneral(out[5], p.station, 5, 2);
    n += FormatFixedGeneral(out[6], p.z, 8, 2);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 7);
}
BENCHMARK(BM_TableLineGeneral);

// One field of the given width over the column it belongs to.
void BM_Field(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  std::vector<double> column;
  for (const Point& p : TablePoints()) {
    column.push_back(width == 14 ? p.x : width == 13 ? p.y : width == 8 ? p.z : p.station);
  }
  char out[FixedFormatBound(14, 2)];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixed(out, column[i++ & (column.size() - 1)], width, 2));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Field)->Arg(14)->Arg(13)->Arg(8)->Arg(5);

void BM_Adversarial(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const std::vector<double>& values = AdversarialValues();
  char out[FixedFormatBound(26, 2)];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixed(out, values[i], width, 2));
    benchmark::DoNotOptimize(out);
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Adversarial)->Arg(8)->Arg(26);

// The exact expansion alone, on the table values: what the fast path saves.
void BM_FieldExactPath(benchmark::State& state) {
  const std::vector<Point> points = TablePoints();
  char out[FixedFormatBound(14, 2)];
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = points[i++ & (points.size() - 1)].x;
    benchmark::DoNotOptimize(veltra::fixed_format_detail::FormatFixedExact(out, x, 14, 2));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FieldExactPath);

// For scale: the C library's %14.2f on the same column (other rounding, locale-dependent).
void BM_FieldSnprintf(benchmark::State& state) {
  const std::vector<Point> points = TablePoints();
  char out[64];
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = points[i++ & (points.size() - 1)].x;
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%14.2f", x));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FieldSnprintf);

}  // namespace

BENCHMARK_MAIN();
