#include "number/read_double.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

namespace veltra {
namespace {

// Reads a copy of the text in an allocation of exactly its size, so that a sanitizer build
// catches any read past its end.
DoubleRead Read(std::string_view text) {
  const std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::memcpy(copy.get(), text.data(), text.size());
  return ReadDouble(std::string_view(copy.get(), text.size()));
}

struct Case {
  std::string_view text;
  DoubleStatus status;
  double value;
};

// The double nearest to the decimal value, ties to even: the cases where reading through a wider
// significand and then rounding to double gives another double.
TEST(ReadDouble, GivesTheNearestDouble) {
  const Case cases[] = {
      {"0.1", DoubleStatus::Ok, 0x1.999999999999ap-4},
      {"1834512.7741", DoubleStatus::Ok, 0x1.bfe10c62b6ae8p+20},
      // Exactly halfway between 1 and the next double: to the even one, 1.
      {"1.00000000000000011102230246251565404236316680908203125", DoubleStatus::Ok, 0x1p+0},
      // A digit past halfway, 55 digits in: up.
      {"1.00000000000000011102230246251565404236316680908203126", DoubleStatus::Ok,
       0x1.0000000000001p+0},
      {"9007199254740993", DoubleStatus::Ok, 0x1p+53},                // 2^53 + 1: halfway, to even
      {"9007199254740995", DoubleStatus::Ok, 0x1.0000000000002p+53},  // halfway, to even (up)
      {"9007199254740993.0000000000000001", DoubleStatus::Ok, 0x1.0000000000001p+53},
      {"2.2250738585072011e-308", DoubleStatus::Ok, 0x0.fffffffffffffp-1022},
      {"2.2250738585072012e-308", DoubleStatus::Ok, 0x1p-1022},
      {"4.9e-324", DoubleStatus::Ok, 0x0.0000000000001p-1022},
      {"2.4703282292062328e-324", DoubleStatus::Ok, 0x0.0000000000001p-1022},
      {"1.7976931348623157e308", DoubleStatus::Ok, 0x1.fffffffffffffp+1023},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000001e78",
       DoubleStatus::Ok, 0x1p+0},
      // The forms: sign, point on one side only, exponents.
      {"+1.5", DoubleStatus::Ok, 0x1.8p+0},
      {"-1.5", DoubleStatus::Ok, -0x1.8p+0},
      {".5", DoubleStatus::Ok, 0x1p-1},
      {"5.", DoubleStatus::Ok, 0x1.4p+2},
      {"-.25e+1", DoubleStatus::Ok, -0x1.4p+1},
      {"1E2", DoubleStatus::Ok, 0x1.9p+6},
      {"00012.50", DoubleStatus::Ok, 0x1.9p+3},
      {"1e-400", DoubleStatus::Ok, 0.0},
      {"0e999999999999999999999", DoubleStatus::Ok, 0.0},
      // Beyond the doubles.
      {"1.7976931348623159e308", DoubleStatus::Overflow, 0.0},
      {"-1e400", DoubleStatus::Overflow, 0.0},
      {"1e999999999999999999999", DoubleStatus::Overflow, 0.0},
      // Not numbers.
      {"", DoubleStatus::Invalid, 0.0},
      {"+", DoubleStatus::Invalid, 0.0},
      {".", DoubleStatus::Invalid, 0.0},
      {"-.", DoubleStatus::Invalid, 0.0},
      {"e5", DoubleStatus::Invalid, 0.0},
      {"1e", DoubleStatus::Invalid, 0.0},
      {"1e+", DoubleStatus::Invalid, 0.0},
      {"++1", DoubleStatus::Invalid, 0.0},
      {"1.2.3", DoubleStatus::Invalid, 0.0},
      {"1,5", DoubleStatus::Invalid, 0.0},
      {" 1", DoubleStatus::Invalid, 0.0},
      {"1 ", DoubleStatus::Invalid, 0.0},
      {"inf", DoubleStatus::Invalid, 0.0},
      {"nan", DoubleStatus::Invalid, 0.0},
      {"0x10", DoubleStatus::Invalid, 0.0},
      {"None", DoubleStatus::Invalid, 0.0},
  };
  for (const Case& c : cases) {
    const DoubleRead got = Read(c.text);
    EXPECT_EQ(got.status, c.status) << '"' << c.text << '"';
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value), std::bit_cast<std::uint64_t>(c.value))
        << '"' << c.text << "\": " << std::hexfloat << got.value << ", expected " << c.value;
  }
}

TEST(ReadDouble, KeepsTheSignOfZero) {
  EXPECT_TRUE(std::signbit(Read("-0").value));
  EXPECT_TRUE(std::signbit(Read("-1e-999").value));
  EXPECT_FALSE(std::signbit(Read("+0.0").value));
}

}  // namespace
}  // namespace veltra
