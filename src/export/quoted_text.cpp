/*
 * Renders a text for a message and cuts it by source bytes, so escapes can make the result longer
 * than 60.
 */
#include "export/quoted_text.h"

#include <cstddef>

namespace veltra {

namespace {
constexpr std::size_t kQuoteLength = 60;
}  // namespace

std::string QuotedInMessage(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : text.substr(0, kQuoteLength)) {
    // Unsigned, or a byte such as 0xE9 could compare below the blank and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte == 127) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  if (text.size() > kQuoteLength) out += "...";
  out += '"';
  return out;
}

}  // namespace veltra
