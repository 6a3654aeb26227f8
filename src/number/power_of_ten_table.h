// The scale factors of the number reader: powers of ten rounded to a 64-bit significand.
#pragma once

#include "number/extended.h"

namespace veltra {

extern const Extended kPowerOfTenLow[32];   // 10^k for k = 0 .. 31 (exact up to 10^27)
extern const Extended kPowerOfTenMid[16];   // 10^(32 k) for k = 0 .. 15
extern const Extended kPowerOfTenHigh[10];  // 10^(512 k) for k = 0 .. 9

}  // namespace veltra
