// ReadReal and ParseReal against two references:
// - the reading rule carried out literally in long double arithmetic: every mantissa digit as
//   v = v * 10 + digit, then up to three scale factors 10^(|e| mod 32), 10^(32 ((|e| div 32) mod
//   16)) and 10^(512 (|e| div 512)), each taken from the C library's strtold, which rounds
//   correctly; this must agree with the parser on the status and on every bit of the value;
// - for tokens of at most 19 significant digits and |e| <= 27, where those steps are exact but
//   the last, strtold of the whole token: the long double nearest the decimal, rounded to double.
//
// Input: one byte that picks the buffer size of a reading channel (2 to 81 bytes: a CR LF needs
// two to be seen), then the token bytes. The token goes to ParseReal in a buffer of its own size
// (so the address sanitizer sees any read past it); the same bytes are the content of a file that
// ReadReal reads.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "profile/read_real.h"
#include "profile/number/real_parse.h"
#include "textio/read_channel.h"

namespace veltra::fuzz {
namespace {

struct Decimal {
  bool negative = false;
  std::string digits;  // the mantissa's digits, integer and fraction part together
  std::int64_t e = 0;  // the exponent less the count of fraction digits
};

// The accepted form: [+-] digits* [. digits*] [(e|E) [+-] digit+], nothing else.
std::optional<Decimal> Grammar(std::string_view t) {
  Decimal d;
  std::size_t i = 0;
  const auto digit = [&] { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  if (t.empty()) return std::nullopt;
  if (t[0] == '+' || t[0] == '-') {
    d.negative = t[0] == '-';
    if (++i == t.size()) return std::nullopt;
  }
  while (digit()) d.digits += t[i++];
  std::int64_t fraction = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; digit(); ++fraction) d.digits += t[i++];
  }
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (!digit()) return std::nullopt;
    for (; digit(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (t[i] - '0'), 1 << 30);
    if (negative) exponent = -exponent;
  }
  if (i != t.size()) return std::nullopt;
  d.e = exponent - fraction;
  return d;
}

long double PowerOfTen(std::int64_t k) {
  static const auto* table = [] {
    auto* powers = new long double[5120];
    for (int n = 0; n < 5120; ++n) {
      const std::string text = "1e" + std::to_string(n);
      powers[n] = std::strtold(text.c_str(), nullptr);
    }
    return powers;
  }();
  return table[k];
}

// Halfway between the largest double and 2^1024: from here on the double is infinite.
constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p+1023L;

RealParse LongDoubleSteps(const Decimal& d) {
  const double infinity = d.negative ? -HUGE_VAL : HUGE_VAL;
  long double v = 0;
  for (const char c : d.digits) {
    v = v * 10;
    v = v + (c - '0');
  }
  if (d.e >= 5120) return {infinity, RealStatus::Overflow};
  if (d.e <= -5120) {
    v = 0;
  } else {
    const std::int64_t u = d.e < 0 ? -d.e : d.e;
    for (const std::int64_t k : {u % 32, 32 * (u / 32 % 16), 512 * (u / 512)}) {
      v = d.e > 0 ? v * PowerOfTen(k) : v / PowerOfTen(k);
    }
  }
  if (std::isinf(v) || v >= kDoubleOverflow) return {infinity, RealStatus::Overflow};
  const double magnitude = static_cast<double>(v);
  return {d.negative ? -magnitude : magnitude, RealStatus::Ok};
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void CheckParse(std::string_view token) {
  // A buffer of exactly the token's size.
  std::unique_ptr<char[]> own(new char[token.size() + (token.empty() ? 1 : 0)]);
  std::copy(token.begin(), token.end(), own.get());
  const RealParse got = ParseReal(own.get(), own.get() + token.size());

  const std::optional<Decimal> d = Grammar(token);
  if (!d) {
    FUZZ_CHECK(got.status == RealStatus::Invalid && SameBits(got.value, 0.0),
               "token %s is no number, yet status %d value %a", Printable(token).c_str(),
               static_cast<int>(got.status), got.value);
    return;
  }
  const RealParse want = LongDoubleSteps(*d);
  FUZZ_CHECK(got.status == want.status && SameBits(got.value, want.value),
             "token %s: status %d value %a; the long double steps give status %d value %a",
             Printable(token).c_str(), static_cast<int>(got.status), got.value,
             static_cast<int>(want.status), want.value);

  const std::size_t first = d->digits.find_first_not_of('0');
  const std::size_t significant = first == std::string::npos ? 0 : d->digits.size() - first;
  if (significant >= 1 && significant <= 19 && d->e >= -27 && d->e <= 27) {
    const std::string text(token);
    const double nearest = static_cast<double>(std::strtold(text.c_str(), nullptr));
    FUZZ_CHECK(got.status == RealStatus::Ok && SameBits(got.value, nearest),
               "token %s: %a, the nearest long double rounded to double is %a",
               Printable(token).c_str(), got.value, nearest);
  }
}

// ReadReal: blanks and control characters are skipped but a line end (LF, CR LF) or a Ctrl-Z is
// not passed; then up to 64 characters above code 32 are one token.
void CheckRead(std::string_view content, std::size_t capacity) {
  std::size_t at = 0;
  bool any = false;
  for (; at < content.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(content[at]);
    if (c == '\n' || c == kCtrlZ || (c == '\r' && content.substr(at + 1, 1) == "\n")) break;
    if (c > ' ') {
      any = true;
      break;
    }
  }
  std::string_view token;
  if (any) {
    std::size_t end = at;
    while (end < content.size() &&
           end - at<kRealTokenLength&& static_cast<unsigned char>(content[end])> ' ') {
      ++end;
    }
    token = content.substr(at, end - at);
    at = end;
  }

  const std::string path = ScratchFile("real.txt");
  WriteWholeFile(path, content);
  Failure failure;
  ReadChannel channel;
  InitReadChannel(channel, failure, capacity);
  OpenForReading(channel, path);
  double value = -1;
  const bool read = ReadReal(channel, value);
  std::string rest;
  for (int next; (next = PeekByte(channel)) >= 0; ++channel.next) rest += static_cast<char>(next);
  CloseChannel(channel);

  FUZZ_CHECK(read == any, "content %s: ReadReal gave %d", Printable(content).c_str(), read);
  FUZZ_CHECK(rest == content.substr(at), "content %s: %s left unread, expected %s",
             Printable(content).c_str(), Printable(rest).c_str(),
             Printable(content.substr(at)).c_str());
  if (!any) {
    FUZZ_CHECK(!HasFailed(failure), "content %s: a failure without a token",
               Printable(content).c_str());
    return;
  }
  const RealParse parsed = ParseReal(token.data(), token.data() + token.size());
  switch (parsed.status) {
    case RealStatus::Ok:
      FUZZ_CHECK(!HasFailed(failure) && SameBits(value, parsed.value), "content %s: %a",
                 Printable(content).c_str(), value);
      break;
    case RealStatus::Invalid:
      FUZZ_CHECK(failure.kind == FailureKind::InOut && failure.code == kInvalidNumber &&
                     SameBits(value, 0.0),
                 "content %s: no invalid-number failure", Printable(content).c_str());
      break;
    case RealStatus::Overflow:
      FUZZ_CHECK(failure.kind == FailureKind::Overflow && SameBits(value, 0.0),
                 "content %s: no overflow failure", Printable(content).c_str());
      break;
  }
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  veltra::fuzz::CheckParse(bytes.substr(0, 80));
  veltra::fuzz::CheckRead(bytes, static_cast<unsigned char>(data[0]) % 80 + 2);
  return 0;
}
