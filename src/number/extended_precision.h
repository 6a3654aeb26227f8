// The x87 unit's precision control, which the hardware arithmetic of extended.h depends on.
#pragma once

namespace veltra {

// Sets the x87 precision control to 64 bits and rounding to nearest. Some processes start at 53
// bits (on Windows), which would round every long double step to double precision. With the
// software arithmetic there is no such state, and this does nothing.
void SetExtendedPrecision();

#if !defined(VELTRA_EXTENDED_SOFTWARE)
// The x87 control word now in force, for tests.
unsigned ExtendedControlWord();
#endif

}  // namespace veltra
