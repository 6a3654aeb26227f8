// The 64-bit-significand arithmetic of the writing pass, the software implementation beside the
// x87 unit in one run: PlanarDistance between neighbouring points, the Station update and a
// short decimal's one step, on realistic operands. The x87 rows exist only where long double is
// the x87 type.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "number/soft_extended.h"

namespace {

constexpr bool kHasX87 = std::numeric_limits<long double>::digits == 64;

// Points of a surface line in a projected grid: a few metres apart, 4 and 6 decimals.
struct Point {
  double x, y;
};

std::vector<Point> SurfaceLine() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> step(-6, 6);
  std::vector<Point> points;
  double x = 2018706.1929, y = 336002.300634;
  for (int i = 0; i < 4096; ++i) {
    points.push_back({std::round(x * 1e4) / 1e4, std::round(y * 1e6) / 1e6});
    x += step(rng);
    y += step(rng);
  }
  return points;
}

double X87PlanarDistance(double currentX, double currentY, double previousX, double previousY) {
  const long double dx = static_cast<long double>(currentX) - previousX;
  const long double dy = static_cast<long double>(currentY) - previousY;
  return static_cast<double>(std::sqrt(dx * dx + dy * dy));
}

double X87AdvanceStation(double station, double distance) {
  return static_cast<double>(static_cast<long double>(distance) + station);
}

template <bool kSoftware>
void BM_PlanarDistanceAndStation(benchmark::State& state) {
  if (!kSoftware && !kHasX87) {
    state.SkipWithError("no x87 unit");
    return;
  }
  const std::vector<Point> points = SurfaceLine();
  for (auto _ : state) {
    double station = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const Point& a = points[i];
      const Point& b = points[i - 1];
      const double distance = kSoftware ? veltra::SoftPlanarDistance(a.x, a.y, b.x, b.y)
                                        : X87PlanarDistance(a.x, a.y, b.x, b.y);
      station = kSoftware ? veltra::SoftAdvanceStation(station, distance)
                          : X87AdvanceStation(station, distance);
    }
    benchmark::DoNotOptimize(station);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size() - 1));
}
BENCHMARK(BM_PlanarDistanceAndStation<false>)->Name("PlanarDistanceAndStation/x87");
BENCHMARK(BM_PlanarDistanceAndStation<true>)->Name("PlanarDistanceAndStation/software");

// The digits of the surface line's coordinates over their powers of ten.
template <bool kSoftware>
void BM_ShortDecimal(benchmark::State& state) {
  if (!kSoftware && !kHasX87) {
    state.SkipWithError("no x87 unit");
    return;
  }
  constexpr long double kScale[7] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L};
  struct Token {
    std::uint64_t digits;
    int fractionDigits;
  };
  std::vector<Token> tokens;
  for (const Point& p : SurfaceLine()) {
    tokens.push_back({static_cast<std::uint64_t>(std::llround(p.x * 1e4)), 4});
    tokens.push_back({static_cast<std::uint64_t>(std::llround(p.y * 1e6)), 6});
  }
  for (auto _ : state) {
    for (const Token& t : tokens) {
      benchmark::DoNotOptimize(
          kSoftware ? veltra::SoftDecimalToDouble(t.digits, t.fractionDigits)
                    : static_cast<double>(static_cast<long double>(
                                              static_cast<std::int64_t>(t.digits)) /
                                          kScale[t.fractionDigits]));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tokens.size()));
}
BENCHMARK(BM_ShortDecimal<false>)->Name("ShortDecimal/x87");
BENCHMARK(BM_ShortDecimal<true>)->Name("ShortDecimal/software");

}  // namespace

BENCHMARK_MAIN();
