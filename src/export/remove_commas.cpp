/*
 * Compacts a text in place: bytes before the first comma stay put, later ones move left, and the
 * new length is returned.
 */
#include "export/remove_commas.h"

#include <cstring>

namespace veltra {

std::size_t RemoveCommas(char* text, std::size_t length) {
  char* comma = static_cast<char*>(std::memchr(text, ',', length));
  if (comma == nullptr) return length;
  char* out = comma;
  for (const char* in = comma + 1; in != text + length; ++in) {
    if (*in != ',') *out++ = *in;
  }
  return static_cast<std::size_t>(out - text);
}

}  // namespace veltra
