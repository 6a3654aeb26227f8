// FormatFixed on random doubles, widths and decimal counts, against ModelFormatFixed
// (number_models.h): the exact decimal value of the double, rounded by the writing rule on
// decimal digit strings. The text must be the model's to the byte, and the writer must stay
// within FixedFormatBound, writing nothing past it.
//
// Input: 8 bytes of a double's bits (little-endian), one byte for the width (-4 to 75, beyond
// the clamps on both sides), one for the decimals (-2 to 21; the tables use 2, so most inputs
// take 2).
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "number_models.h"
#include "number/fixed_format.h"

static_assert(std::endian::native == std::endian::little, "the inputs hold little-endian bits");

namespace veltra::fuzz {
namespace {

void Check(double value, int width, int decimals) {
  char text[128];
  std::memset(text, '#', sizeof text);
  const std::size_t n = FormatFixed(text, value, width, decimals);
  const std::string_view got(text, n);
  FUZZ_CHECK(n <= FixedFormatBound(width, decimals), "%a width %d decimals %d: %zu characters",
             value, width, decimals, n);
  // It may use all of the room it asks for (blanks are stored in wide strokes), never more.
  FUZZ_CHECK(text[FixedFormatBound(width, decimals)] == '#',
             "%a width %d decimals %d: written past its bound", value, width, decimals);
  const std::string want = ModelFormatFixed(value, width, decimals);
  FUZZ_CHECK(got == want, "%a width %d decimals %d: %s, the model writes %s", value, width,
             decimals, Printable(got).c_str(), Printable(want).c_str());
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t bits;
  std::memcpy(&bits, data, 8);
  const int width = size > 8 ? data[8] % 80 - 4 : 14;
  // Two decimals for most inputs, as the tables write every number.
  const int decimals = size > 9 && data[9] >= 200 ? data[9] % 24 - 2 : 2;
  veltra::fuzz::Check(std::bit_cast<double>(bits), width, decimals);
  return 0;
}
