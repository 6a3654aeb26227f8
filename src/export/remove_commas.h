// RemoveCommas: the characters of a piece of a block line in their order, every "," left out.
#pragma once

#include <cstddef>

namespace veltra {

// Removes the commas of text[0, length) in place and returns the new length.
std::size_t RemoveCommas(char* text, std::size_t length);

}  // namespace veltra
