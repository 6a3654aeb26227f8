// RemoveCommas: the characters of a piece of a block line in their order, every "," left out.
#pragma once

#include <cstddef>

namespace veltra {

// Removes the commas of text[0, length) in place and returns the new length.
std::size_t RemoveCommas(char* text, std::size_t length);

// Copies [first, last) to `out` without its commas and returns the end of the copy. `out` must
// not overlap the source.
inline char* CopyWithoutCommas(const char* first, const char* last, char* out) {
  // Every byte is stored and the position moves on only past a non-comma: no branch per byte.
  for (; first != last; ++first) {
    *out = *first;
    out += *first != ',';
  }
  return out;
}

}  // namespace veltra
