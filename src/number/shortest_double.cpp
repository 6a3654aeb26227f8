/*
 * Formats doubles with std::to_chars into caller memory; the string variant goes through a stack
 * buffer.
 */
#include "number/shortest_double.h"

#include <charconv>

namespace veltra {

std::size_t WriteShortestDouble(double value, char* out) {
  const std::to_chars_result result = std::to_chars(out, out + kShortestDoubleBound, value);
  return static_cast<std::size_t>(result.ptr - out);
}

void AppendShortestDouble(std::string& text, double value) {
  char buffer[kShortestDoubleBound];
  // Arguments are evaluated first, so buffer is filled before append reads it.
  text.append(buffer, WriteShortestDouble(value, buffer));
}

}  // namespace veltra
