// The 128-bit integer operations at their edges, as compile-time rows: carries and borrows
// between the 64-bit halves, the top bit, shifts by 0, 63, 64 and 127 places, the largest
// products, and divisions whose 32-bit digit estimates need their corrections. A wrong row fails
// the build on every processor, ARM64 included, before any test runs. Expected values from
// Python's integers (divmod, *, <<, >> on the whole 128-bit values, reduced modulo 2^128).

#include "number/wide_integer.h"

#include <cstdint>

namespace veltra::wide {
namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

constexpr bool Same(Wide a, Wide b) { return a.high == b.high && a.low == b.low; }

constexpr bool Same(NarrowQuotient a, std::uint64_t quotient, std::uint64_t remainder) {
  return a.quotient == quotient && a.remainder == remainder;
}

constexpr bool Same(WideQuotient a, Wide quotient, std::uint64_t remainder) {
  return Same(a.quotient, quotient) && a.remainder == remainder;
}

// Full products: every carry of the middle column reaches the high half.
static_assert(Same(MultiplyFull(kAll, kAll), {0xfffffffffffffffe, 1}));
static_assert(Same(MultiplyFull(kAll, 1), {0, kAll}));
static_assert(Same(MultiplyFull(0, kAll), {0, 0}));
static_assert(Same(MultiplyFull(kTop, 2), {1, 0}));
static_assert(Same(MultiplyFull(kTop, kAll), {0x7fffffffffffffff, kTop}));
static_assert(Same(MultiplyFull(0x100000000, 0x100000000), {1, 0}));
static_assert(Same(MultiplyFull(0xffffffff, 0x100000001), {0, kAll}));
static_assert(Same(MultiplyFull(kAll, 0x100000001), {0x100000000, 0xfffffffeffffffff}));
static_assert(Same(MultiplyFull(0xffffffff00000000, 0xffffffff00000000), {0xfffffffe00000001, 0}));

// Sums: the carry out of the low half, into the top bit, and out of the 128 bits (lost).
static_assert(Same(Add({0, kAll}, {0, 1}), {1, 0}));
static_assert(Same(Add({0, kAll}, {0, kAll}), {1, 0xfffffffffffffffe}));
static_assert(Same(Add({0x7fffffffffffffff, kAll}, {0, 1}), {kTop, 0}));
static_assert(Same(Add({kAll, kAll}, {0, 1}), {0, 0}));
static_assert(Same(Add({kTop, 0}, {kTop, 0}), {0, 0}));

// Differences: the borrow from the high half, out of the top bit, and below zero (wrapped).
static_assert(Same(Subtract({1, 0}, {0, 1}), {0, kAll}));
static_assert(Same(Subtract({kTop, 0}, {0, 1}), {0x7fffffffffffffff, kAll}));
static_assert(Same(Subtract({0, 0}, {0, 1}), {kAll, kAll}));
static_assert(Same(Subtract({5, 3}, {5, 3}), {0, 0}));
static_assert(Same(Subtract({1, 0}, {0, kAll}), {0, 1}));

// Order: the high halves decide, the low ones only between equal high halves.
static_assert(Less({0, kAll}, {1, 0}));
static_assert(!Less({1, 0}, {0, kAll}));
static_assert(Less({kTop, 0}, {kTop, 1}));
static_assert(!Less({kTop, 1}, {kTop, 1}));
static_assert(!Less({kTop, 0}, {0x7fffffffffffffff, kAll}));

// Shifts by 0 (no shift of a half by 64), 1, 63, 64 (a whole half) and 127 places.
static_assert(Same(ShiftLeft({0x0123456789abcdef, 0xfedcba9876543210}, 0),
                   {0x0123456789abcdef, 0xfedcba9876543210}));
static_assert(Same(ShiftLeft({0, kTop}, 1), {1, 0}));
static_assert(Same(ShiftLeft({0, kAll}, 63), {0x7fffffffffffffff, kTop}));
static_assert(Same(ShiftLeft({kAll, 0x0123456789abcdef}, 64), {0x0123456789abcdef, 0}));
static_assert(Same(ShiftLeft({kAll, 3}, 127), {kTop, 0}));
static_assert(Same(ShiftRight({0x0123456789abcdef, 0xfedcba9876543210}, 0),
                   {0x0123456789abcdef, 0xfedcba9876543210}));
static_assert(Same(ShiftRight({1, 0}, 1), {0, kTop}));
static_assert(Same(ShiftRight({kAll, kAll}, 63), {1, kAll}));
static_assert(Same(ShiftRight({0x0123456789abcdef, kAll}, 64), {0, 0x0123456789abcdef}));
static_assert(Same(ShiftRight({kTop | 1, kAll}, 127), {0, 1}));

static_assert(BitWidth({0, 0}) == 0);
static_assert(BitWidth({0, 1}) == 1);
static_assert(BitWidth({0, kAll}) == 64);
static_assert(BitWidth({1, 0}) == 65);
static_assert(BitWidth({kTop, 0}) == 128);

// (high * 2^64 + low) / divisor with high < divisor: the largest quotients, divisors with and
// without their top bit (shifts of 0, 32 and 63 to normalize), a digit boundary at 2^32, and
// rows whose estimated 32-bit digits are corrected once or twice.
static_assert(Same(DivideNarrow(kAll - 1, kAll, kAll), kAll, kAll - 1));
static_assert(Same(DivideNarrow(kAll - 1, 0, kAll), kAll - 1, kAll - 1));
static_assert(Same(DivideNarrow(0, kAll, 1), kAll, 0));
static_assert(Same(DivideNarrow(0, 0, kAll), 0, 0));
static_assert(Same(DivideNarrow(0x7fffffffffffffff, kAll, kTop), kAll, 0x7fffffffffffffff));
static_assert(Same(DivideNarrow(0x7fffffffffffffff, 0, kTop | 1), 0xfffffffffffffffc, 4));
static_assert(Same(DivideNarrow(2, kAll, 3), kAll, 2));
static_assert(Same(DivideNarrow(0x7fffffff, kAll, 0x80000000), kAll, 0x7fffffff));
static_assert(Same(DivideNarrow(0xffffffff, 0xffffffff, 0x100000000), 0xffffffff00000000,
                   0xffffffff));
static_assert(Same(DivideNarrow(1, 0, 0x100000001), 0xffffffff, 1));
static_assert(Same(DivideNarrow(0x8ac7230489e7ffff, kAll, 0x8ac7230489e80000), kAll,
                   0x8ac7230489e7ffff));  // 10^19 - 1 over 10^19
static_assert(Same(DivideNarrow(0x7fff800000000000, 0, 0x800000000000ffff), 0xfffefffffffe0003,
                   0x7fff0001fffb0003));
static_assert(Same(DivideNarrow(0x80007ed4d0000002, kAll, 0x80007ed4d0000003), kAll,
                   0x80007ed4d0000002));  // both digits corrected twice
static_assert(Same(DivideNarrow(0x98b8da9fb9fad585, 0, 0x98b8da9fb9fad67e), 0xfffffffffffffe5e,
                   0x5dd4f8cdab9239bc));  // the high digit twice, the low one once
static_assert(Same(DivideNarrow(0x3fdd8d5ecdc9fb5e, 0x28adfdb0e8414d8d, 0x80000002d1984004),
                   0x7fbb1abacb801c1a, 0x6d063cafc9ca5d25));  // once, then twice
static_assert(Same(DivideNarrow(0x13d9d54865, kAll, 0x1001b595191), 0x13d7b69bd296a829,
                   0xff4434c7c6));  // the low digit twice

// Any 128-bit value over a 64-bit divisor.
static_assert(Same(Divide({kAll, kAll}, kAll), {1, 1}, 0));  // 2^128 - 1 = (2^64 - 1)(2^64 + 1)
static_assert(Same(Divide({kAll, kAll}, 1), {kAll, kAll}, 0));
static_assert(Same(Divide({kAll, kAll}, kTop), {1, kAll}, 0x7fffffffffffffff));
static_assert(Same(Divide({kAll, kAll}, 10000000000000000000u), {1, 0xd83c94fb6d2ac34a},
                   0x2ed503946aefffff));
static_assert(Same(Divide({1, 0}, 3), {0, 0x5555555555555555}, 1));
static_assert(Same(Divide({1, 5}, kAll), {0, 1}, 6));

}  // namespace
}  // namespace veltra::wide
