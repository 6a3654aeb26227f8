/*
 * Runs a table of doubles through the writer and checks each twice: the text must match exactly,
 * and parsing it must give the value back.
 */
#include "number/shortest_double.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace veltra {
namespace {

TEST(ShortestDouble, WritesTheShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  };
  // The hex literals pin exact doubles: the one just above 1, the largest finite and the smallest
  // subnormal.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {100.0, "100"},
      {5200040.125, "5200040.125"},
      {653420.8513, "653420.8513"},  // not 653420.85129999998
      {0x1.0000000000001p+0, "1.0000000000000002"},
      {1e22, "1e+22"},
      {-2.5e-7, "-2.5e-07"},
      {0x1.fffffffffffffp+1023, "1.7976931348623157e+308"},
      {0x0.0000000000001p-1022, "5e-324"},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendShortestDouble(text, c.value);
    EXPECT_EQ(text, c.text) << std::hexfloat << c.value;
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    // Since -0.0 == 0.0, only the text comparison above checks the sign of zero.
    EXPECT_EQ(back, c.value) << text;
  }
}

}  // namespace
}  // namespace veltra
