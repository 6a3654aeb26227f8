#include "textio/utf8_text.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace veltra {
namespace {

TEST(Utf8Text, TellsValidUtf8) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"North Creek", true},
      {"R\xC3\xADo Claro", true},       // í
      {"\xE2\x82\xAC 10", true},        // €
      {"\xF0\x9F\x8C\x8A", true},       // U+1F30A
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF, the last code point
      {"R\xEDo Claro", false},          // í in Windows-1252
      {"\xC3", false},                  // cut short at the end
      {"\xC3(", false},                 // no continuation byte
      {"\x80", false},                  // a continuation byte alone
      {"\xC0\xAF", false},              // overlong "/"
      {"\xE0\x80\xAF", false},          // overlong "/" in three bytes
      {"\xF0\x80\x80\xAF", false},      // overlong "/" in four bytes
      {"\xED\xA0\x80", false},          // the surrogate U+D800
      {"\xF4\x90\x80\x80", false},      // U+110000
      {"\xF8\x88\x80\x80\x80", false},  // a five-byte form
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8Text, ReadsOtherBytesAsWindows1252) {
  struct Case {
    std::string_view text;
    std::string_view utf8;
  };
  const Case cases[] = {
      {"Arroyo Se\xF1or", "Arroyo Se\xC3\xB1or"},  // ñ, Latin-1 range
      {"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"},      // € and Ÿ from the 0x80-0x9F block
      {"\x92", "\xE2\x80\x99"},                    // right single quotation mark
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined: C1
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      // A text that is valid UTF-8 stays as it is; one that is not is read whole as
      // Windows-1252, its valid-looking parts too.
      {"R\xC3\xADo", "R\xC3\xADo"},
      {"R\xC3\xADo \xED", "R\xC3\x83\xC2\xADo \xC3\xAD"},
  };
  for (const Case& c : cases) {
    std::string out = "|";
    AppendAsUtf8(out, c.text);
    EXPECT_EQ(out, "|" + std::string(c.utf8)) << testing::PrintToString(c.text);
    EXPECT_TRUE(IsValidUtf8(out));
  }
}

}  // namespace
}  // namespace veltra
