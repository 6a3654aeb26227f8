#include "number/extended_precision.h"

namespace veltra {

#if defined(VELTRA_EXTENDED_SOFTWARE)

void SetExtendedPrecision() {}

#else

namespace {
// Precision control (bits 8-9) 11 = 64-bit significand; rounding control (bits 10-11) 00 = to
// nearest; all exceptions masked (bits 0-5): overflow is detected by testing results instead.
constexpr unsigned short kExtendedNearest = 0x037F;
}  // namespace

void SetExtendedPrecision() {
  unsigned short word = kExtendedNearest;
  __asm__ volatile("fldcw %0" : : "m"(word));
}

unsigned ExtendedControlWord() {
  unsigned short word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

#endif

}  // namespace veltra
