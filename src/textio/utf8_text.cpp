/*
 * Checks and converts text for UTF-8 output. The choice is made for a text as a whole: one
 * malformed sequence anywhere makes AppendAsUtf8 convert all of its bytes, so valid sequences in
 * that text are then converted byte by byte too.
 */
#include "textio/utf8_text.h"

#include <cstdint>

namespace veltra {
namespace {

// The code points of the bytes 0x80 to 0x9F in Windows-1252; the bytes from 0xA0 on are the
// code points of the same number (Latin-1).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;  // a continuation byte first, an overlong lead (C0, C1) or beyond F4
    }
    // Must come before the loop below, which reads up to p[length - 1]: a sequence cut off by the
    // end is invalid.
    if (static_cast<std::size_t>(end - p) < length) return false;
    for (std::size_t k = 1; k != length; ++k) {
      if (!IsContinuation(p[k])) return false;
      code = (code << 6) | (p[k] & 0x3F);
    }
    // The lead alone cannot rule these out: E0 9F BF gives 0x7FF, which fits two bytes, and ED A0
    // 80 gives 0xD800. Two-byte sequences need no such check, as C2 80 is already 0x80.
    if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return false;
    if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return false;
    p += length;
  }
  return true;
}

void AppendWindows1252AsUtf8(std::string& out, std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 on would be negative and pass as ASCII below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    const char16_t code = byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte};
    // 0xE9 becomes C3 A9; 0x80 is 0x20AC and becomes E2 82 AC. No code here needs four bytes.
    if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendAsUtf8(std::string& out, std::string_view text) {
  if (IsValidUtf8(text)) {
    out += text;
  } else {
    AppendWindows1252AsUtf8(out, text);
  }
}

}  // namespace veltra
