// ParseReal and ReadReal against two references:
// - ModelParseReal (number_models.h): the reading rule carried out in exact integer arithmetic,
//   each 64-bit step rounded by the model itself; it must agree with the parser on the status
//   and on every bit of the value, the sign of zero included;
// - for tokens of at most 19 significant digits and |e| <= 27, where those steps are exact but
//   the last, the C library's strtold of the whole token: the long double nearest the decimal,
//   rounded to double.
// ReadReal must take the token that the reading rule cuts from the line (what it skips, where
// the token ends, what stays unread) and record what the model gives for it: nothing, an invalid
// number for an invalid token, an overflow.
//
// Input: one byte that picks the buffer size of a reading channel (2 to 81 bytes: a CR LF needs
// two to be seen), then the token bytes. The token goes to ParseReal in a buffer of its own size
// (so the address sanitizer sees any read past it); the same bytes are the content of a file that
// ReadReal reads.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "number_models.h"
#include "number/real_parse.h"
#include "number/read_real.h"
#include "textio/read_channel.h"

namespace veltra::fuzz {
namespace {

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void CheckParse(std::string_view token) {
  // A buffer of exactly the token's size.
  std::unique_ptr<char[]> own(new char[token.size() + (token.empty() ? 1 : 0)]);
  std::copy(token.begin(), token.end(), own.get());
  const RealParse got = ParseReal(own.get(), own.get() + token.size());

  const RealParse want = ModelParseReal(token);
  FUZZ_CHECK(got.status == want.status && SameBits(got.value, want.value),
             "token %s: status %d value %a; the model gives status %d value %a",
             Printable(token).c_str(), static_cast<int>(got.status), got.value,
             static_cast<int>(want.status), want.value);
  if (want.status != RealStatus::Ok) return;

  const DecimalToken d = *SplitDecimalToken(token);
  const std::size_t first = d.digits.find_first_not_of('0');
  const std::size_t significant = first == std::string::npos ? 0 : d.digits.size() - first;
  if (significant >= 1 && significant <= 19 && d.e >= -27 && d.e <= 27) {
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
  for (int next; (next = PeekByte(channel)) >= 0; SkipByte(channel)) rest += static_cast<char>(next);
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
  const RealParse parsed = ModelParseReal(token);
  switch (parsed.status) {
    case RealStatus::Ok:
      FUZZ_CHECK(!HasFailed(failure) && SameBits(value, parsed.value), "content %s: %a",
                 Printable(content).c_str(), value);
      break;
    case RealStatus::Invalid:
      FUZZ_CHECK(failure.kind == FailureKind::InvalidNumber && SameBits(value, 0.0),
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
