// The 64-bit-significand arithmetic as the number reader, PlanarDistance and the Station use it:
// one type and a handful of inline operations, each rounding to a 64-bit significand, to
// nearest, ties to even. The build chooses the implementation (CMake option VELTRA_EXTENDED):
// the x87 unit's `long double` where it exists, or the software arithmetic of soft_extended.h.
// Both give the same bits, so the passes never know which one runs.
//
// Every thread that does number work (reading reals, PlanarDistance, the Station) must call
// SetExtendedPrecision (extended_precision.h) before its first operation, as the program's main
// thread and the writing pass's reader and worker threads do. The x87 precision control is
// state of each thread, and Windows starts every thread at a 53-bit precision: without the call
// each long double step there rounds to double, and the Windows executable can write other digits
// than every other build. Linux starts threads at 64 bits, so a missing call shows on Windows
// alone. (The software arithmetic has no such state; the call does nothing there.)
#pragma once

#include <cstdint>

#if defined(VELTRA_EXTENDED_SOFTWARE)
#include "number/soft_extended.h"
#else
#include <limits>

#include "number/decimal_powers.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the hardware arithmetic needs long double to be the x87 double-extended type "
              "(x86 or x86-64 with GCC, Clang or MinGW); configure with "
              "-DVELTRA_EXTENDED=software on this target");
#endif

namespace veltra {

#if defined(VELTRA_EXTENDED_SOFTWARE)

using Extended = SoftExtended;

inline Extended ExtendedFromDouble(double value) { return SoftFromDouble(value); }
inline Extended ExtendedFromUnsigned(std::uint64_t value) { return SoftFromUnsigned(value); }
inline Extended ExtendedAdd(Extended a, Extended b) { return SoftAdd(a, b); }
inline Extended ExtendedMultiply(Extended a, Extended b) { return SoftMultiply(a, b); }
inline Extended ExtendedDivide(Extended a, Extended b) { return SoftDivide(a, b); }
inline bool ExtendedAtLeast(Extended a, Extended b) { return SoftCompare(a, b) >= 0; }
inline bool ExtendedIsZero(Extended a) { return a.kind == SoftKind::Zero; }
inline double ExtendedToDouble(Extended a) { return SoftToDouble(a); }

// digits / 10^fractionDigits (digits below 2^63, fractionDigits from 0 to 9), rounded to 64 bits,
// then to double.
inline double DecimalToDouble(std::uint64_t digits, int fractionDigits) {
  return SoftDecimalToDouble(digits, fractionDigits);
}

#else

using Extended = long double;

inline Extended ExtendedFromDouble(double value) { return value; }
inline Extended ExtendedFromUnsigned(std::uint64_t value) { return static_cast<Extended>(value); }
inline Extended ExtendedAdd(Extended a, Extended b) { return a + b; }
inline Extended ExtendedMultiply(Extended a, Extended b) { return a * b; }
inline Extended ExtendedDivide(Extended a, Extended b) { return a / b; }
inline bool ExtendedAtLeast(Extended a, Extended b) { return a >= b; }
inline bool ExtendedIsZero(Extended a) { return a == 0.0L; }
inline double ExtendedToDouble(Extended a) { return static_cast<double>(a); }

inline double DecimalToDouble(std::uint64_t digits, int fractionDigits) {
  // Both below 2^63, so the signed conversions are exact, and the x87 unit has each as one
  // instruction; the quotient is the one rounding to 64 bits.
  const auto scale = static_cast<std::int64_t>(kDecimalPowers[fractionDigits]);
  return static_cast<double>(static_cast<long double>(static_cast<std::int64_t>(digits)) /
                             static_cast<long double>(scale));
}

#endif

}  // namespace veltra
