// Exact arithmetic for the number models of the fuzz targets, in integers alone: unsigned
// integers of any size, and on them the steps of the converter's 64-bit-significand arithmetic,
// each rounded to nearest, ties to even, as the x87 unit rounds at 64-bit precision. Nothing here
// uses the machine's floating point, so a model built on it does not share the program's
// arithmetic, nor its code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltra::fuzz {

// An unsigned integer of any size: 32-bit limbs, least significant first, no zero limb on top
// (zero has no limbs).
struct BigUnsigned {
  std::vector<std::uint32_t> limbs;
};

BigUnsigned FromUnsigned(std::uint64_t value);
bool IsZero(const BigUnsigned& n);
int Compare(const BigUnsigned& a, const BigUnsigned& b);  // -1, 0 or 1
std::int64_t BitLength(const BigUnsigned& n);             // 0 for zero
bool Bit(const BigUnsigned& n, std::int64_t position);
bool AnyBitBelow(const BigUnsigned& n, std::int64_t position);
std::uint64_t Low64(const BigUnsigned& n);
BigUnsigned ShiftLeft(const BigUnsigned& n, std::int64_t bits);
BigUnsigned ShiftRight(const BigUnsigned& n, std::int64_t bits);
BigUnsigned Add(const BigUnsigned& a, const BigUnsigned& b);
BigUnsigned Subtract(const BigUnsigned& a, const BigUnsigned& b);  // a >= b
BigUnsigned Multiply(const BigUnsigned& a, const BigUnsigned& b);
// n / divisor for a divisor from 1 to 2^64 - 1; the remainder goes to `remainder`.
BigUnsigned Divide(const BigUnsigned& n, std::uint64_t divisor, std::uint64_t& remainder);
// The largest r with r * r <= n.
BigUnsigned SquareRootFloor(const BigUnsigned& n);
// Decimal digits, without leading zeros ("0" for zero).
std::string DecimalDigits(const BigUnsigned& n);

// A value of the 64-bit-significand format: (-1)^negative * significand * 2^exponent with the
// significand in [2^63, 2^64), or zero (significand 0), or an infinity. Values at or above 2^16384
// are infinite; below, the exponent is not bounded (the converter's values stay far above the
// format's smallest ones, or end as zero in a double either way).
struct Extended {
  bool negative = false;
  std::uint64_t significand = 0;
  std::int64_t exponent = 0;
  bool infinite = false;
};

// (-1)^negative * (n + s) * 2^exponent rounded to the format, where 0 < s < 1 when `sticky`
// (then n must have at least 66 bits) and s = 0 otherwise.
Extended Round(bool negative, const BigUnsigned& n, std::int64_t exponent, bool sticky = false);

Extended FromDouble(double value);  // exact; NaN is not taken
Extended FromInteger(std::uint64_t value);

// One operation each, its exact result rounded once. Infinite operands give an infinity.
Extended Add(const Extended& a, const Extended& b);
Extended Subtract(const Extended& a, const Extended& b);
Extended Multiply(const Extended& a, const Extended& b);
Extended Divide(const Extended& a, const Extended& b);  // b not zero
Extended SquareRoot(const Extended& a);                 // a not below zero

// The double nearest to v, ties to even; an infinity of v's sign when that is beyond the largest
// double. Built from its bits.
double ToDouble(const Extended& v);

}  // namespace veltra::fuzz
