// The converter's arithmetic on coordinates runs with a 64-bit significand: `long double` on
// x86 and x86-64 with GCC, Clang and MinGW is exactly the x87 double-extended type. Other targets
// are refused at compile time rather than giving silently different last digits.
#pragma once

#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "this converter needs long double with a 64-bit significand (x87 double-extended, "
              "as on x86/x86-64 with GCC, Clang or MinGW); this target does not have it");

namespace veltra {

// Sets the x87 precision control to 64 bits and rounding to nearest. Some processes start at 53
// bits (on Windows), which would round every long double step to double precision.
void SetExtendedPrecision();

// The x87 control word now in force, for tests.
unsigned ExtendedControlWord();

}  // namespace veltra
