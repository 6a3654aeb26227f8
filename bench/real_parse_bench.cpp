// Speed of the number reader on the tokens of an intermediate point file, and on tokens made to
// take its slow paths. Two yardsticks run alongside: std::from_chars (correctly rounded double)
// on the realistic set, and the bare rounded step of a common token (integer over a power of
// ten, to 64 bits, then to double) that any reading of it costs.
//
// Built by bench/micro (CMake, -DVELTRA_BENCH=ON), linked with the program's own library.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "number/extended.h"
#include "number/real_parse.h"

namespace {

// X, Y and Z of surveyed points as the export writes them: plan coordinates in the millions or
// hundreds of thousands, elevations in the hundreds. `decimals` 0 gives a varying count of
// decimals (2 to 6 for X and Y, 2 or 3 for Z), as some exports trim trailing zeros; otherwise
// every number has that many.
std::vector<std::string> CoordinateTokens(int decimals) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> easting(100000.0, 3000000.0);
  std::uniform_real_distribution<double> elevation(-20.0, 2500.0);
  std::uniform_int_distribution<int> varying(2, 6);
  std::vector<std::string> tokens;
  char text[64];
  for (int i = 0; i < 4096; ++i) {
    const bool isElevation = i % 3 == 2;
    const double value = isElevation ? elevation(rng) : easting(rng);
    const int places = decimals != 0 ? decimals : isElevation ? 2 + i % 2 : varying(rng);
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
    tokens.emplace_back(text, r.ptr);
  }
  return tokens;
}

void BM_ParseRealCoordinates(benchmark::State& state) {
  const std::vector<std::string> tokens = CoordinateTokens(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (const std::string& t : tokens) bytes += t.size();
  for (auto _ : state) {
    for (const std::string& t : tokens) {
      benchmark::DoNotOptimize(veltra::ParseReal(t.data(), t.data() + t.size()));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tokens.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseRealCoordinates)->ArgName("decimals")->Arg(0)->Arg(2)->Arg(4);

void BM_FromCharsCoordinates(benchmark::State& state) {
  const std::vector<std::string> tokens = CoordinateTokens(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& t : tokens) {
      double value;
      benchmark::DoNotOptimize(std::from_chars(t.data(), t.data() + t.size(), value));
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tokens.size()));
}
BENCHMARK(BM_FromCharsCoordinates)->ArgName("decimals")->Arg(0)->Arg(2)->Arg(4);

// The one rounded step of a short decimal, in the arithmetic the build chose (the x87 unit or
// the software arithmetic): integer over a power of ten, to 64 bits, then to double.
void BM_DecimalStepAlone(benchmark::State& state) {
  std::uint64_t mantissa = 20187061929;
  int scale = 4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mantissa);
    benchmark::DoNotOptimize(scale);
    benchmark::DoNotOptimize(veltra::DecimalToDouble(mantissa, scale));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecimalStepAlone);

// One token over and over.
void BM_ParseRealToken(benchmark::State& state, const char* token) {
  const std::string t = token;
  for (auto _ : state) {
    const char* p = t.data();
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(veltra::ParseReal(p, p + t.size()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ParseRealToken, easting, "2018706.1929");
BENCHMARK_CAPTURE(BM_ParseRealToken, northing, "336002.300634");
BENCHMARK_CAPTURE(BM_ParseRealToken, elevation, "745.16");
BENCHMARK_CAPTURE(BM_ParseRealToken, negative, "-12.5");
BENCHMARK_CAPTURE(BM_ParseRealToken, integer, "1525");
BENCHMARK_CAPTURE(BM_ParseRealToken, digits19, "1234567890.123456789");
// Past 19 digits every further digit costs two 64-bit-significand steps.
BENCHMARK_CAPTURE(BM_ParseRealToken, digits64,
                  "9999999999999999999999999999999999999999999999999999999999999999");
BENCHMARK_CAPTURE(BM_ParseRealToken, fraction62,
                  "0.00000000000000000000000000000000000000000000000000000000000001");
// Three scaling divisions.
BENCHMARK_CAPTURE(BM_ParseRealToken, threeFactors, "1.2345678901234567e-4000");
BENCHMARK_CAPTURE(BM_ParseRealToken, subnormal, "4.9406564584124654e-324");
BENCHMARK_CAPTURE(BM_ParseRealToken, nearDblMax, "1.7976931348623157e308");
// Exponent digits that saturate.
BENCHMARK_CAPTURE(BM_ParseRealToken, exponent62,
                  "1e99999999999999999999999999999999999999999999999999999999999999");
BENCHMARK_CAPTURE(BM_ParseRealToken, overflow, "1e4933");
// Rejected only at the last character.
BENCHMARK_CAPTURE(BM_ParseRealToken, invalidAtEnd, "2018706.1929,336002.300634e+");
BENCHMARK_CAPTURE(BM_ParseRealToken, invalidAtStart, "s1234");

}  // namespace

BENCHMARK_MAIN();
