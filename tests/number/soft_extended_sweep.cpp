// The software 64-bit-significand arithmetic against the x87 unit, operation by operation, on
// millions of operands: random ones over the whole exponent range and the hard cases (ties at
// the 64th bit, sums that carry or cancel, results at the double overflow bound and at the
// subnormal boundaries, exact halves, roots of perfect squares and of their neighbours, and the
// products and quotients of the number reader with each power-of-ten factor).
//
//   soft_extended_sweep [OPERANDS_PER_CASE [SEED]]
//
// Built and run by scripts/test.d/extended-sweep, on x86 or x86-64 only (it needs the x87 unit,
// at its start-up precision of 64 bits). Prints one line per operation and fails on any
// difference. Results the x87 unit holds as its own subnormals (below 2^-16382) are compared as
// doubles only, as the software arithmetic's contract states.

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "number/power_of_ten_table.h"
#include "number/soft_extended.h"

static_assert(std::numeric_limits<long double>::digits == 64, "the sweep needs the x87 unit");
static_assert(std::endian::native == std::endian::little,
              "x87 values are taken apart as little-endian bytes");

namespace veltra {
namespace {

// --------------------------------------------------------------------------------------------
// Operands, made once as bits and then read in both forms.

struct Bits {
  std::uint64_t significand;  // the top bit set
  std::int32_t exponent;      // value in [2^exponent, 2^(exponent + 1))
  bool negative;
};

long double Hardware(Bits b) {
  long double value = 0;
  const std::uint16_t signAndExponent =
      static_cast<std::uint16_t>((b.negative ? 0x8000 : 0) | (b.exponent + 16383));
  std::memcpy(&value, &b.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &signAndExponent, 2);
  return value;
}

SoftExtended Software(Bits b) {
  return {b.significand, b.exponent, b.negative, SoftKind::Finite};
}

// The x87 value in the software form, and whether the x87 unit holds it as a normal value (or a
// zero, an infinity or a NaN), that is, whether all of its bits must agree.
struct Taken {
  SoftExtended value;
  bool full;
};

Taken TakeApart(long double v) {
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&significand, &v, 8);
  std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  const bool negative = (signAndExponent & 0x8000) != 0;
  const int field = signAndExponent & 0x7fff;
  if (std::isnan(v)) return {{0, 0, false, SoftKind::NotANumber}, true};
  if (std::isinf(v)) return {{0, 0, negative, SoftKind::Infinite}, true};
  if (v == 0) return {{0, 0, negative, SoftKind::Zero}, true};
  if (field == 0) return {{significand, -16382, negative, SoftKind::Finite}, false};
  return {{significand, field - 16383, negative, SoftKind::Finite}, true};
}

bool Same(const SoftExtended& a, const SoftExtended& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == SoftKind::NotANumber) return true;
  if (a.negative != b.negative) return false;
  return a.kind != SoftKind::Finite || (a.significand == b.significand && a.exponent == b.exponent);
}

bool SameDouble(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::string Show(const SoftExtended& v) {
  char text[96];
  const char* kinds[] = {"zero", "finite", "infinite", "nan"};
  std::snprintf(text, sizeof text, "%s%s 0x%016" PRIx64 " * 2^(%d - 63)", v.negative ? "-" : "+",
                kinds[static_cast<int>(v.kind)], v.significand, v.exponent);
  return text;
}

// --------------------------------------------------------------------------------------------
// Counting and reporting.

struct Tally {
  const char* name;
  long checked = 0;
  long mismatches = 0;
};

// Compares one result in both forms: all 64-bit bits where the x87 value is normal, and the
// double it rounds to always.
void Check(Tally& tally, const std::string& operation, long double hardware, SoftExtended software) {
  ++tally.checked;
  const Taken taken = TakeApart(hardware);
  // Below 2^-16382 the x87 unit goes to its subnormals and to zero; the software keeps the value.
  const bool belowX87Normals = software.kind == SoftKind::Finite && software.exponent < -16382;
  const bool bitsAgree = !taken.full || belowX87Normals || Same(taken.value, software);
  const bool doublesAgree = SameDouble(static_cast<double>(hardware), SoftToDouble(software));
  if (bitsAgree && doublesAgree) return;
  if (++tally.mismatches <= 10) {
    std::printf("  %s %s: x87 %s (%a), software %s (%a)\n", tally.name, operation.c_str(),
                Show(taken.value).c_str(), static_cast<double>(hardware), Show(software).c_str(),
                SoftToDouble(software));
  }
}

std::string Describe(Bits a) { return Show(Software(a)); }

// --------------------------------------------------------------------------------------------
// Operand makers.

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t Word() { return rng_(); }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  // A significand of one of the shapes that find rounding faults: uniform bits, few bits set
  // (exact halves and ties once shifted), few bits clear (carries all the way up), or a run of
  // ones or zeros at the rounding positions of double and of 64 bits.
  std::uint64_t Significand() {
    std::uint64_t s = 0;
    switch (Between(0, 5)) {
      case 0:
      case 1: s = Word(); break;
      case 2:
        for (int i = Between(0, 3); i >= 0; --i) s |= std::uint64_t{1} << Between(0, 63);
        break;
      case 3:
        s = ~std::uint64_t{0};
        for (int i = Between(0, 3); i >= 0; --i) s &= ~(std::uint64_t{1} << Between(0, 63));
        break;
      case 4: s = (Word() & ~std::uint64_t{0x7ff}) | (Between(0, 1) ? 0x400 : 0x3ff); break;
      default: s = (Word() << Between(1, 40)) | (Between(0, 1) ? 1 : 0); break;
    }
    return s | (std::uint64_t{1} << 63);
  }

  // An exponent: anywhere in the x87 range, near the double range's edges, or near zero.
  int Exponent() {
    switch (Between(0, 3)) {
      case 0: return Between(-16382, 16383);
      case 1: return Between(-1080, -1015);
      case 2: return Between(1015, 1030);
      default: return Between(-70, 70);
    }
  }

  Bits Value() { return {Significand(), Exponent(), Between(0, 1) == 1}; }

  // A second operand near the first: exponents a few places apart make carries, cancellations
  // and ties at the 64th bit in sums, and quotients and products near 1 and at the limits.
  Bits Near(Bits a) {
    Bits b = Value();
    const int gap = Between(0, 3) == 0 ? Between(-200, 200) : Between(-66, 66);
    const long exponent = long{a.exponent} + gap;
    b.exponent = static_cast<std::int32_t>(exponent < -16382 ? -16382 : exponent > 16383 ? 16383 : exponent);
    if (Between(0, 3) == 0) b.significand = a.significand ^ (Word() >> Between(1, 63));
    b.significand |= std::uint64_t{1} << 63;
    return b;
  }

  double Double() {
    switch (Between(0, 2)) {
      case 0: return std::bit_cast<double>(Word());
      case 1: return std::bit_cast<double>(Word() & 0x800fffffffffffff);  // subnormals
      default: return std::ldexp(static_cast<double>(Word() >> 11), Between(-60, 30));
    }
  }

 private:
  std::mt19937_64 rng_;
};

int Run(long count, std::uint64_t seed) {
  Operands r(seed);
  Tally add{"add"}, subtract{"subtract"}, multiply{"multiply"}, divide{"divide"}, root{"sqrt"},
      compare{"compare"}, toDouble{"to double"}, fromDouble{"from double"},
      fromUnsigned{"from unsigned"}, scale{"scale by 10^k"}, decimal{"short decimal"},
      planar{"planar distance"}, advance{"station"};

  for (long i = 0; i < count; ++i) {
    const Bits a = r.Value();
    const Bits b = i % 2 == 0 ? r.Near(a) : r.Value();
    const long double ha = Hardware(a);
    const long double hb = Hardware(b);
    const SoftExtended sa = Software(a);
    const SoftExtended sb = Software(b);
    const std::string pair = Describe(a) + ", " + Describe(b);
    Check(add, pair, ha + hb, SoftAdd(sa, sb));
    Check(subtract, pair, ha - hb, SoftSubtract(sa, sb));
    Check(multiply, pair, ha * hb, SoftMultiply(sa, sb));
    Check(divide, pair, ha / hb, SoftDivide(sa, sb));
    Check(root, Describe(a), std::sqrt(std::fabs(ha)), SoftSqrt({a.significand, a.exponent, false, SoftKind::Finite}));
    Check(toDouble, Describe(a), ha, sa);

    ++compare.checked;
    const std::partial_ordering want = ha < hb ? std::partial_ordering::less
                                       : ha > hb ? std::partial_ordering::greater
                                                 : std::partial_ordering::equivalent;
    if (SoftCompare(sa, sb) != want && ++compare.mismatches <= 10) {
      std::printf("  compare %s: wrong order\n", pair.c_str());
    }
  }

  // Sums whose exact value lies at or next to a tie only through bits 64 and more places below
  // the larger operand: a power of two less a sliver, or all ones plus one that carries.
  const std::uint64_t kEdges[] = {std::uint64_t{1} << 63, (std::uint64_t{1} << 63) | 1,
                                  ~std::uint64_t{0}, ~std::uint64_t{1}};
  for (long i = 0; i < count; ++i) {
    const Bits a{kEdges[r.Between(0, 3)], r.Between(-16000, 16000), r.Between(0, 1) == 1};
    const Bits b{r.Significand(), a.exponent - r.Between(62, 68), r.Between(0, 1) == 1};
    const std::string pair = Describe(a) + ", " + Describe(b);
    Check(add, pair, Hardware(a) + Hardware(b), SoftAdd(Software(a), Software(b)));
    Check(subtract, pair, Hardware(a) - Hardware(b), SoftSubtract(Software(a), Software(b)));
  }

  // Zeros, infinities and a NaN with each other and with ordinary values, every operation.
  const long double kSpecials[] = {0.0L, -0.0L, std::numeric_limits<long double>::infinity(),
                                   -std::numeric_limits<long double>::infinity(),
                                   std::numeric_limits<long double>::quiet_NaN(), 1.0L, -3.0L,
                                   std::numeric_limits<long double>::max(),
                                   -std::numeric_limits<long double>::min()};
  for (const long double ha : kSpecials) {
    for (const long double hb : kSpecials) {
      const SoftExtended sa = TakeApart(ha).value;
      const SoftExtended sb = TakeApart(hb).value;
      const std::string pair = Show(sa) + ", " + Show(sb);
      Check(add, pair, ha + hb, SoftAdd(sa, sb));
      Check(subtract, pair, ha - hb, SoftSubtract(sa, sb));
      Check(multiply, pair, ha * hb, SoftMultiply(sa, sb));
      Check(divide, pair, ha / hb, SoftDivide(sa, sb));
      ++compare.checked;
      const std::partial_ordering got = SoftCompare(sa, sb);
      const bool agrees = (got < 0) == (ha < hb) && (got > 0) == (ha > hb) &&
                          (got == 0) == (ha == hb);
      if (!agrees && ++compare.mismatches <= 10) {
        std::printf("  compare %s: wrong order\n", pair.c_str());
      }
    }
    Check(root, Show(TakeApart(ha).value), std::sqrt(ha), SoftSqrt(TakeApart(ha).value));
  }

  // Roots of perfect squares and of their neighbours: s^2 for a 32-bit s is exact in 64 bits.
  for (long i = 0; i < count; ++i) {
    const std::uint64_t s = (r.Word() >> 32) | (std::uint64_t{1} << 31);
    const std::uint64_t square = s * s;  // the top bit is set: s >= 2^31
    const int offset = r.Between(-2, 2);
    const Bits a{square + static_cast<std::uint64_t>(static_cast<std::int64_t>(offset)),
                 r.Exponent(), false};
    if ((a.significand >> 63) == 0) continue;
    Check(root, Describe(a), std::sqrt(Hardware(a)), SoftSqrt(Software(a)));
  }

  // Doubles and unsigned integers in, exactly.
  for (long i = 0; i < count; ++i) {
    const double d = r.Double();
    if (!std::isnan(d)) {
      char text[32];
      std::snprintf(text, sizeof text, "%a", d);
      Check(fromDouble, text, static_cast<long double>(d), SoftFromDouble(d));
    }
    const std::uint64_t n = r.Word() >> r.Between(0, 63);
    Check(fromUnsigned, std::to_string(n), static_cast<long double>(n), SoftFromUnsigned(n));
  }

  // The number reader's steps: a mantissa times or over each power-of-ten factor, and the
  // one-step short decimal.
  const auto factor = [](int table, int k) {
    return table == 0 ? kPowerOfTenLow[k] : table == 1 ? kPowerOfTenMid[k] : kPowerOfTenHigh[k];
  };
  const int sizes[] = {32, 16, 10};
  for (long i = 0; i < count; ++i) {
    const std::uint64_t mantissa = r.Word() % 10000000000000000000u;
    const int table = r.Between(0, 2);
    const int k = r.Between(0, sizes[table] - 1);
    const long double hm = static_cast<long double>(mantissa);
    const SoftExtended sm = SoftFromUnsigned(mantissa);
    const long double hf = factor(table, k);
    const SoftExtended softFactor = TakeApart(hf).value;
    const std::string what = std::to_string(mantissa) + " table " + std::to_string(table) +
                             " entry " + std::to_string(k);
    Check(scale, what + " times", hm * hf, SoftMultiply(sm, softFactor));
    Check(scale, what + " over", hm / hf, SoftDivide(sm, softFactor));

    const std::uint64_t digits = r.Word() >> r.Between(10, 63);
    const int fractionDigits = r.Between(0, 9);
    ++decimal.checked;
    const long double scaleDown = kPowerOfTenLow[fractionDigits];
    const double want = static_cast<double>(static_cast<long double>(digits) / scaleDown);
    const double got = SoftDecimalToDouble(digits, fractionDigits);
    if (!SameDouble(want, got) && ++decimal.mismatches <= 10) {
      std::printf("  short decimal %" PRIu64 " / 10^%d: x87 %a, software %a\n", digits,
                  fractionDigits, want, got);
    }
  }

  // The fused steps of the writing pass against the x87 steps they stand for: points close
  // together (the usual case) and anywhere, on an axis and on top of each other; Station sums of
  // every size, and ones whose exact value lies next to a halfway point between doubles.
  const auto coordinate = [&r]() {
    switch (r.Between(0, 3)) {
      case 0: return std::ldexp(static_cast<double>(r.Word() >> 11), r.Between(-52, 2)) * 1e6;
      case 1: return std::bit_cast<double>(r.Word());
      case 2: return r.Double();
      default: return std::ldexp(static_cast<double>(r.Word() >> 11), r.Between(-1080, 970));
    }
  };
  for (long i = 0; i < count; ++i) {
    double px = coordinate();
    double py = r.Between(0, 3) == 0 ? coordinate() : px * 1.5;
    double cx = px, cy = py;
    switch (r.Between(0, 4)) {
      case 0: cx = coordinate(); cy = coordinate(); break;
      case 1: cx = px + std::ldexp(static_cast<double>(r.Word() >> 11), r.Between(-60, 0)); break;
      case 2: cy = std::nextafter(py, 0.0); break;
      default:
        cx = px + std::ldexp(static_cast<double>(r.Word() >> 11) - 0x1p52, r.Between(-80, -40));
        cy = py - std::ldexp(static_cast<double>(r.Word() >> 11), r.Between(-80, -40));
    }
    if (r.Between(0, 3) == 0) {
      // Differences of few bits on integer coordinates: their squares and sums make ties at
      // the 64th bit, (2^32 + 1)^2 = 2^64 + 2^33 + 1 for one.
      const auto sparse = [&r]() {
        return std::ldexp(1.0, r.Between(20, 34)) + std::ldexp(1.0, r.Between(0, 19)) + 1.0;
      };
      const double base = std::ldexp(static_cast<double>(r.Word() >> 24), r.Between(0, 12));
      px = base;
      py = base * 3;
      cx = px + sparse() * (r.Between(0, 1) ? 1 : -1);
      cy = py + sparse() * std::ldexp(1.0, r.Between(-1, 1) * 16);
    } else if (r.Between(0, 7) == 0) {
      // Opposite signs with exponents 9 to 12 apart and full significands: a difference that
      // only just fits, or does not fit, 64 bits.
      const int e = r.Between(-900, 900);
      cx = -std::ldexp(1.0 - std::ldexp(static_cast<double>(r.Between(1, 64)), -53), e);
      px = std::ldexp(1.0 - std::ldexp(static_cast<double>(r.Between(1, 64)), -53),
                      e - r.Between(9, 12));
    }
    if (std::isnan(cx + cy + px + py) || std::isinf(cx - px) || std::isinf(cy - py)) continue;
    const long double dx = static_cast<long double>(cx) - px;
    const long double dy = static_cast<long double>(cy) - py;
    const double want = static_cast<double>(std::sqrt(dx * dx + dy * dy));
    const double got = SoftPlanarDistance(cx, cy, px, py);
    ++planar.checked;
    if (!SameDouble(want, got) && ++planar.mismatches <= 10) {
      std::printf("  planar distance (%a, %a) from (%a, %a): x87 %a, software %a\n", cx, cy, px,
                  py, want, got);
    }

    const double station = coordinate();
    double distance = coordinate();
    if (r.Between(0, 1) == 0 && std::isnormal(station)) {
      // Half a unit in the last place of the station, give or take a few 64-bit units.
      const int unit = std::ilogb(station) - 52;
      distance = std::ldexp(1.0, unit - 1) +
                 std::ldexp(static_cast<double>(r.Between(-3, 3)), unit - 11 - r.Between(0, 40));
    }
    if (std::isnan(station + distance)) continue;
    const double wantStation =
        static_cast<double>(static_cast<long double>(distance) + station);
    const double gotStation = SoftAdvanceStation(station, distance);
    ++advance.checked;
    if (!SameDouble(wantStation, gotStation) && ++advance.mismatches <= 10) {
      std::printf("  station %a + %a: x87 %a, software %a\n", station, distance, wantStation,
                  gotStation);
    }
  }

  long mismatches = 0;
  for (const Tally* t : {&add, &subtract, &multiply, &divide, &root, &compare, &toDouble,
                         &fromDouble, &fromUnsigned, &scale, &decimal, &planar, &advance}) {
    std::printf("%-16s %10ld checked, %ld differ\n", t->name, t->checked, t->mismatches);
    mismatches += t->mismatches;
  }
  return mismatches == 0 ? 0 : 1;
}

}  // namespace
}  // namespace veltra

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261222;
  return veltra::Run(count, seed);
}
