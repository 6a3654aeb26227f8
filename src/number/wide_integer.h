// Unsigned 128-bit integers from two 64-bit halves, in standard C++ alone: the few operations
// that the software double-extended arithmetic and the fixed formatter need (full products,
// shifts, compares and divisions by a 64-bit divisor), in their own namespace, since their
// names (Add, Less, Divide, ...) are the plain names of the operations.
#pragma once

#include <bit>
#include <cstdint>

namespace veltra::wide {

struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

// The full product a * b.
constexpr Wide MultiplyFull(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLow = a & 0xffffffff;
  const std::uint64_t aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xffffffff;
  const std::uint64_t bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t highHigh = aHigh * bHigh;
  // The middle column: at most 3 * (2^32 - 1), no overflow.
  const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xffffffff) + (lowHigh & 0xffffffff);
  return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
          (middle << 32) | (lowLow & 0xffffffff)};
}

constexpr Wide Add(Wide a, Wide b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

constexpr Wide Subtract(Wide a, Wide b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

constexpr bool Less(Wide a, Wide b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// Shifts by 0 to 127 places.
constexpr Wide ShiftLeft(Wide a, int n) {
  if (n == 0) return a;
  if (n >= 64) return {a.low << (n - 64), 0};
  return {(a.high << n) | (a.low >> (64 - n)), a.low << n};
}

constexpr Wide ShiftRight(Wide a, int n) {
  if (n == 0) return a;
  if (n >= 64) return {0, a.high >> (n - 64)};
  return {a.high >> n, (a.low >> n) | (a.high << (64 - n))};
}

constexpr int BitWidth(Wide a) {
  return static_cast<int>(a.high != 0 ? 64 + std::bit_width(a.high) : std::bit_width(a.low));
}

struct NarrowQuotient {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

// (high * 2^64 + low) / divisor for high < divisor, so that the quotient fits 64 bits: schoolbook
// division in 32-bit digits, each estimated from the leading digits and corrected at most twice.
constexpr NarrowQuotient DivideNarrow(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
  constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
  const int shift = std::countl_zero(divisor);
  const std::uint64_t v = divisor << shift;
  const std::uint64_t vHigh = v >> 32;
  const std::uint64_t vLow = v & 0xffffffff;
  const std::uint64_t u32 = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  const std::uint64_t u10 = low << shift;
  const std::uint64_t u1 = u10 >> 32;
  const std::uint64_t u0 = u10 & 0xffffffff;

  std::uint64_t q1 = u32 / vHigh;
  std::uint64_t rest = u32 - q1 * vHigh;
  while (q1 >= kDigit || q1 * vLow > ((rest << 32) | u1)) {
    --q1;
    rest += vHigh;
    if (rest >= kDigit) break;
  }
  const std::uint64_t u21 = ((u32 << 32) | u1) - q1 * v;
  std::uint64_t q0 = u21 / vHigh;
  rest = u21 - q0 * vHigh;
  while (q0 >= kDigit || q0 * vLow > ((rest << 32) | u0)) {
    --q0;
    rest += vHigh;
    if (rest >= kDigit) break;
  }
  const std::uint64_t remainder = (((u21 << 32) | u0) - q0 * v) >> shift;
  return {(q1 << 32) | q0, remainder};
}

// a / divisor for any a and a non-zero divisor, with the remainder.
struct WideQuotient {
  Wide quotient;
  std::uint64_t remainder;
};

constexpr WideQuotient Divide(Wide a, std::uint64_t divisor) {
  const std::uint64_t high = a.high / divisor;
  const NarrowQuotient low = DivideNarrow(a.high % divisor, a.low, divisor);
  return {{high, low.quotient}, low.remainder};
}

}  // namespace veltra::wide
