#include "export/remove_commas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace veltra {
namespace {

std::string Copied(const std::string& text) {
  // Guard bytes behind the room the copy may use.
  std::vector<char> out(text.size() + kRemoveCommasSlack + 8, '#');
  char* const end = RemoveCommas(text.data(), text.data() + text.size(), out.data());
  for (std::size_t i = text.size() + kRemoveCommasSlack; i < out.size(); ++i) {
    EXPECT_EQ(out[i], '#') << "written past its room: " << text;
  }
  return std::string(out.data(), static_cast<std::size_t>(end - out.data()));
}

TEST(RemoveCommas, LeavesOutEveryComma) {
  // Lengths and comma places around the 8-byte words the copy works in, against std::erase.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const int length = static_cast<int>(rng() % 40);
    const char* const alphabet = rng() % 2 ? ",,,,x" : "0123456789. ,-";
    std::string text;
    for (int j = 0; j < length; ++j) text += alphabet[rng() % std::strlen(alphabet)];
    std::string expected = text;
    std::erase(expected, ',');
    ASSERT_EQ(Copied(text), expected) << text;
  }
  EXPECT_EQ(Copied("      512345.67, 4123456.70, 101.25"), "      512345.67 4123456.70 101.25");
  EXPECT_EQ(Copied(std::string(",\xac\x2c\xff,", 5)), "\xac\xff");  // ',' is 0x2c in any byte
}

}  // namespace
}  // namespace veltra
