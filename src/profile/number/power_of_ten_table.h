#ifndef VELTRA_PROFILE_POWER_OF_TEN_TABLE_H
#define VELTRA_PROFILE_POWER_OF_TEN_TABLE_H

// The scale factors of the number reader: powers of ten rounded to the nearest long double.

#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "veltra needs long double to be the x87 80-bit type (64-bit significand): the "
              "number reader and the Station arithmetic depend on it. Build for x86 with GCC or "
              "Clang, without -mlong-double-64 or -mlong-double-128.");

namespace veltra {

extern const long double kPowerOfTenLow[32];   // 10^k for k = 0 .. 31 (exact up to 10^27)
extern const long double kPowerOfTenMid[16];   // 10^(32 k) for k = 0 .. 15
extern const long double kPowerOfTenHigh[10];  // 10^(512 k) for k = 0 .. 9

}  // namespace veltra

#endif  // VELTRA_PROFILE_POWER_OF_TEN_TABLE_H
