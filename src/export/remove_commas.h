// RemoveCommas: the characters of a piece of a block line in their order, every "," left out.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The copy reads eight bytes as one word and takes the lowest byte as the first.
static_assert(std::endian::native == std::endian::little,
              "the comma-free copy assumes a little-endian machine");

namespace veltra {

// How far RemoveCommas may write past the end of its copy.
inline constexpr std::size_t kRemoveCommasSlack = 8;

// Copies [first, last) to `out` without its commas and returns the end of the copy. `out` must
// not overlap the source and must have room for kRemoveCommasSlack bytes beyond the copy.
inline char* RemoveCommas(const char* first, const char* last, char* out) {
  // Eight bytes at a time: each step stores a whole word and moves on past its first comma, or
  // past all eight bytes when it has none. The bytes stored after a comma are overwritten by the
  // next step.
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  while (last - first >= 8) {
    std::uint64_t word;
    std::memcpy(&word, first, 8);
    std::memcpy(out, &word, 8);
    const std::uint64_t x = word ^ 0x2c2c2c2c2c2c2c2c;  // a comma becomes a zero byte
    const std::uint64_t commas = ~(((x & kLow7) + kLow7) | x) & ~kLow7;  // exact, no carries
    if (commas == 0) {
      first += 8;
      out += 8;
    } else {
      const int before = std::countr_zero(commas) >> 3;
      first += before + 1;
      out += before;
    }
  }
  // The last few bytes one by one: every byte is stored, the position moves on past a non-comma.
  for (; first != last; ++first) {
    *out = *first;
    out += *first != ',';
  }
  return out;
}

}  // namespace veltra
