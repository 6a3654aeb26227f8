#include "exact_arithmetic.h"

#include <algorithm>
#include <bit>

namespace veltra::fuzz {

namespace {

__extension__ typedef unsigned __int128 U128;  // __extension__: a GCC and Clang type

// IsZero, Compare and BitLength read the limb count as the magnitude, so a zero limb left on top
// would make equal numbers differ. Routines that may produce one call this before returning.
void Trim(BigUnsigned& n) {
  while (!n.limbs.empty() && n.limbs.back() == 0) n.limbs.pop_back();
}

}  // namespace

BigUnsigned FromUnsigned(std::uint64_t value) {
  BigUnsigned n{{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)}};
  Trim(n);
  return n;
}

bool IsZero(const BigUnsigned& n) { return n.limbs.empty(); }

int Compare(const BigUnsigned& a, const BigUnsigned& b) {
  // More limbs means a larger number only because the top limb is never zero.
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
  for (std::size_t i = a.limbs.size(); i-- > 0;) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  }
  return 0;
}

std::int64_t BitLength(const BigUnsigned& n) {
  if (n.limbs.empty()) return 0;
  // For 2^32 the limbs are {0, 1}: 32 * 1 + 1 = 33 bits.
  return 32 * static_cast<std::int64_t>(n.limbs.size() - 1) + std::bit_width(n.limbs.back());
}

bool Bit(const BigUnsigned& n, std::int64_t position) {
  const std::size_t limb = static_cast<std::size_t>(position / 32);
  // The sign test comes first, so a negative position never reaches the shift. Positions past the
  // top limb read as 0.
  return position >= 0 && limb < n.limbs.size() && ((n.limbs[limb] >> (position % 32)) & 1) != 0;
}

bool AnyBitBelow(const BigUnsigned& n, std::int64_t position) {
  for (std::int64_t i = 0; i < position && i < 32 * static_cast<std::int64_t>(n.limbs.size());
       i += 32) {
    std::uint32_t limb = n.limbs[static_cast<std::size_t>(i / 32)];
    // Only the last limb is masked: for position 40, limb 0 counts whole and limb 1 by its low 8
    // bits. The test also keeps the shift count below 32.
    if (position - i < 32) limb &= (std::uint32_t{1} << (position - i)) - 1;
    if (limb != 0) return true;
  }
  return false;
}

// Limbs above the second are ignored, so a longer number must be shifted down first, as Round
// does.
std::uint64_t Low64(const BigUnsigned& n) {
  std::uint64_t value = 0;
  if (n.limbs.size() > 1) value = std::uint64_t{n.limbs[1]} << 32;
  if (!n.limbs.empty()) value |= n.limbs[0];
  return value;
}

BigUnsigned ShiftLeft(const BigUnsigned& n, std::int64_t bits) {
  if (n.limbs.empty()) return n;
  const std::size_t whole = static_cast<std::size_t>(bits / 32);
  const int part = static_cast<int>(bits % 32);
  BigUnsigned shifted;
  shifted.limbs.assign(whole, 0);
  std::uint32_t carry = 0;
  for (const std::uint32_t limb : n.limbs) {
    // A part of 0 is handled apart because the matching shift by 32 - part would be a shift by 32,
    // undefined for a 32-bit limb.
    shifted.limbs.push_back(part == 0 ? limb : (limb << part) | carry);
    carry = part == 0 ? 0 : limb >> (32 - part);
  }
  shifted.limbs.push_back(carry);
  Trim(shifted);
  return shifted;
}

BigUnsigned ShiftRight(const BigUnsigned& n, std::int64_t bits) {
  const std::size_t whole = static_cast<std::size_t>(bits / 32);
  if (whole >= n.limbs.size()) return {};
  const int part = static_cast<int>(bits % 32);
  BigUnsigned shifted;
  for (std::size_t i = whole; i < n.limbs.size(); ++i) {
    const std::uint32_t above = i + 1 < n.limbs.size() ? n.limbs[i + 1] : 0;
    shifted.limbs.push_back(part == 0 ? n.limbs[i] : (n.limbs[i] >> part) | (above << (32 - part)));
  }
  Trim(shifted);
  return shifted;
}

BigUnsigned Add(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned sum;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < std::max(a.limbs.size(), b.limbs.size()); ++i) {
    carry += (i < a.limbs.size() ? a.limbs[i] : 0u);
    carry += (i < b.limbs.size() ? b.limbs[i] : 0u);
    sum.limbs.push_back(static_cast<std::uint32_t>(carry));
    carry >>= 32;
  }
  sum.limbs.push_back(static_cast<std::uint32_t>(carry));
  Trim(sum);
  return sum;
}

BigUnsigned Subtract(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned difference;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.limbs.size(); ++i) {
    // The arithmetic is signed 64-bit so that a negative t shows the borrow. A borrow left after
    // the top limb is dropped, hence the need for a >= b.
    std::int64_t t = std::int64_t{a.limbs[i]} - borrow - (i < b.limbs.size() ? b.limbs[i] : 0);
    borrow = t < 0 ? 1 : 0;
    if (t < 0) t += std::int64_t{1} << 32;
    difference.limbs.push_back(static_cast<std::uint32_t>(t));
  }
  Trim(difference);
  return difference;
}

BigUnsigned Multiply(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned product;
  product.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
  for (std::size_t i = 0; i < a.limbs.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limbs.size(); ++j) {
      // This cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
      const std::uint64_t t =
          std::uint64_t{a.limbs[i]} * b.limbs[j] + product.limbs[i + j] + carry;
      product.limbs[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // Plain assignment is enough, since earlier rows reached no further than the limb below this
    // one.
    product.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
  }
  Trim(product);
  return product;
}

BigUnsigned Divide(const BigUnsigned& n, std::uint64_t divisor, std::uint64_t& remainder) {
  BigUnsigned quotient;
  quotient.limbs.assign(n.limbs.size(), 0);
  U128 rest = 0;  // below the divisor, so rest * 2^32 + limb fits
  for (std::size_t i = n.limbs.size(); i-- > 0;) {
    rest = (rest << 32) | n.limbs[i];
    // As the previous rest is below the divisor, this quotient digit is below 2^32 and the cast
    // loses nothing.
    quotient.limbs[i] = static_cast<std::uint32_t>(rest / divisor);
    rest %= divisor;
  }
  remainder = static_cast<std::uint64_t>(rest);
  Trim(quotient);
  return quotient;
}

// Builds the root from its highest possible bit down, keeping a bit when the square still fits.
// For n = 10 it tries 8 and 4 (too large), then 2 (4 fits) and 3 (9 fits), giving 3.
BigUnsigned SquareRootFloor(const BigUnsigned& n) {
  BigUnsigned root;
  for (std::int64_t bit = BitLength(n) / 2 + 1; bit >= 0; --bit) {
    const BigUnsigned candidate = Add(root, ShiftLeft(FromUnsigned(1), bit));
    if (Compare(Multiply(candidate, candidate), n) <= 0) root = candidate;
  }
  return root;
}

std::string DecimalDigits(const BigUnsigned& n) {
  std::string digits;
  BigUnsigned rest = n;
  while (!IsZero(rest)) {
    std::uint64_t group = 0;
    rest = Divide(rest, 1000000000, group);
    // Zeros inside the number must be kept, those in front must not. For 1000000007 the first
    // group is 7 with rest 1, so it is padded to nine digits; the second group is 1 and stops
    // after one digit.
    for (int i = 0; i < 9 && (group != 0 || !IsZero(rest)); ++i, group /= 10) {
      digits += static_cast<char>('0' + group % 10);
    }
  }
  if (digits.empty()) digits = "0";
  std::reverse(digits.begin(), digits.end());
  return digits;
}

Extended Round(bool negative, const BigUnsigned& n, std::int64_t exponent, bool sticky) {
  Extended v;
  v.negative = negative;
  if (IsZero(n)) return v;
  const std::int64_t length = BitLength(n);
  if (length <= 64) {
    // The value fits, so this is exact and sticky is not consulted. The length is at least 1 here,
    // which keeps the shift at 63 or less.
    v.significand = Low64(n) << (64 - length);
    v.exponent = exponent - (64 - length);
  } else {
    const std::int64_t drop = length - 64;
    std::uint64_t kept = Low64(ShiftRight(n, drop));
    const bool roundBit = Bit(n, drop - 1);
    const bool rest = sticky || AnyBitBelow(n, drop - 1);
    v.exponent = exponent + drop;
    // Above half rounds up; an exact half rounds up only when kept is odd. For n = 2^66 - 1, drop
    // is 2 and kept is 2^64 - 1, so it wraps to 0 and becomes 2^63 with exponent 3 higher than the
    // input's.
    if (roundBit && (rest || (kept & 1) != 0)) {
      if (++kept == 0) {  // 2^64: one more binary place
        kept = std::uint64_t{1} << 63;
        ++v.exponent;
      }
    }
    v.significand = kept;
  }
  // Tested after rounding, because the carry above can lift a value over the limit.
  v.infinite = v.exponent + 63 > 16383;  // at or beyond 2^16384
  return v;
}

Extended FromDouble(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0x7ff) {
    Extended infinity;
    infinity.negative = negative;
    infinity.infinite = true;
    return infinity;
  }
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // Normal doubles get their hidden bit; subnormals have none and share the exponent of biased
  // value 1. For 1.0, m is 2^52 and e is -52. At most 53 bits reach Round, so nothing is lost.
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const std::int64_t e = (biased == 0 ? 1 : biased) - 1075;
  return Round(negative, FromUnsigned(m), e);
}

Extended FromInteger(std::uint64_t value) { return Round(false, FromUnsigned(value), 0); }

namespace {

// The significand stays 0, so the operations must test infinite before they test for zero.
Extended Infinite(bool negative) {
  Extended v;
  v.negative = negative;
  v.infinite = true;
  return v;
}

}  // namespace

Extended Add(const Extended& a, const Extended& b) {
  // With two infinities a's sign wins, even when the signs differ; there is no NaN.
  if (a.infinite || b.infinite) return Infinite(a.infinite ? a.negative : b.negative);
  if (a.significand == 0 && b.significand == 0) {
    Extended sum;
    sum.negative = a.negative && b.negative;  // -0 + -0 alone is -0
    return sum;
  }
  // A zero carries no meaningful exponent, so it must not take part in the choice of high and low
  // below.
  if (b.significand == 0) return a;
  if (a.significand == 0) return b;
  const Extended& high = a.exponent >= b.exponent ? a : b;
  const Extended& low = a.exponent >= b.exponent ? b : a;
  const std::int64_t gap = high.exponent - low.exponent;
  if (gap > 200) {
    // The smaller one lies below a quarter of the larger's last place: it only tips the
    // rounding, as a sticky bit below two guard bits.
    const BigUnsigned guarded = ShiftLeft(FromUnsigned(high.significand), 2);
    const bool same = high.negative == low.negative;
    // With opposite signs the result is just under guarded, that is guarded - 1 plus a fraction,
    // which sticky stands for. With a significand of 2^63, 2^65 - 1 rounds back up to 2^63 at the
    // original exponent.
    return Round(high.negative, same ? guarded : Subtract(guarded, FromUnsigned(1)),
                 high.exponent - 2, true);
  }
  // Both are now whole multiples of 2^low.exponent, so the sum or difference is exact. The gap
  // limit keeps big within 264 bits.
  const BigUnsigned big = ShiftLeft(FromUnsigned(high.significand), gap);
  const BigUnsigned small = FromUnsigned(low.significand);
  if (high.negative == low.negative) return Round(high.negative, Add(big, small), low.exponent);
  const int order = Compare(big, small);
  if (order == 0) return Extended{};  // x - x is +0
  // The second case arises only at equal exponents: with a gap of 1 or more, big is at least 2^64
  // and small is below it.
  return order > 0 ? Round(high.negative, Subtract(big, small), low.exponent)
                   : Round(low.negative, Subtract(small, big), low.exponent);
}

Extended Subtract(const Extended& a, const Extended& b) {
  Extended negated = b;
  negated.negative = !b.negative;
  return Add(a, negated);
}

Extended Multiply(const Extended& a, const Extended& b) {
  const bool negative = a.negative != b.negative;
  if (a.infinite || b.infinite) return Infinite(negative);
  return Round(negative, Multiply(FromUnsigned(a.significand), FromUnsigned(b.significand)),
               a.exponent + b.exponent);
}

Extended Divide(const Extended& a, const Extended& b) {
  const bool negative = a.negative != b.negative;
  if (a.infinite) return Infinite(negative);
  // Round turns the empty integer into a zero that keeps the sign.
  if (b.infinite || a.significand == 0) return Round(negative, {}, 0);
  // 130 more bits: the quotient has at least 129, far more than the rounding needs.
  std::uint64_t remainder = 0;
  const BigUnsigned quotient =
      Divide(ShiftLeft(FromUnsigned(a.significand), 130), b.significand, remainder);
  return Round(negative, quotient, a.exponent - 130 - b.exponent, remainder != 0);
}

Extended SquareRoot(const Extended& a) {
  if (a.infinite || a.significand == 0) return a;
  // sqrt(s * 2^e) with e even, s widened by 140 bits: a root of about 100 bits.
  const bool odd = (a.exponent & 1) != 0;
  const BigUnsigned widened = ShiftLeft(FromUnsigned(a.significand), odd ? 141 : 140);
  // The shift has the parity of the exponent, so halving is exact. For 1.0 (2^63 * 2^-63) the
  // widened value is 2^204, the root 2^102 and the exponent -102.
  const std::int64_t exponent = (a.exponent - (odd ? 141 : 140)) / 2;
  const BigUnsigned root = SquareRootFloor(widened);
  // If the square falls short, the true root lies strictly between root and root + 1, as sticky
  // requires.
  const bool exact = Compare(Multiply(root, root), widened) == 0;
  return Round(false, root, exponent, !exact);
}

double ToDouble(const Extended& v) {
  const std::uint64_t sign = v.negative ? std::uint64_t{1} << 63 : 0;
  constexpr std::uint64_t kInfinity = 0x7ff0000000000000u;
  if (v.infinite) return std::bit_cast<double>(sign | kInfinity);
  if (v.significand == 0) return std::bit_cast<double>(sign);
  const std::int64_t top = v.exponent + 63;  // v lies in [2^top, 2^(top + 1))
  if (top > 1023) return std::bit_cast<double>(sign | kInfinity);
  const bool normal = top >= -1022;
  // Bits to drop: down to 53, or down to units of 2^-1074 below the normal doubles.
  const std::int64_t drop = normal ? 11 : -1074 - v.exponent;
  if (drop > 65) return std::bit_cast<double>(sign);  // below a quarter of 2^-1074
  // 128 bits are needed because drop can reach 65, beyond what a 64-bit shift allows.
  const U128 m = v.significand;
  U128 kept = m >> drop;
  const U128 rest = m - (kept << drop);
  const U128 half = U128{1} << (drop - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  // With the hidden bit, kept adds one to the exponent field; a carry out of the significand
  // moves into that field by itself.
  const std::uint64_t bits =
      normal ? (static_cast<std::uint64_t>(top + 1022) << 52) + static_cast<std::uint64_t>(kept)
             : static_cast<std::uint64_t>(kept);
  // Rounding up past the largest double gives field 2045 + 2 = 2047 with an empty fraction, the
  // pattern of infinity. The sign joins last so that it cannot disturb the comparison.
  return std::bit_cast<double>(sign | std::min(bits, kInfinity));
}

}  // namespace veltra::fuzz
