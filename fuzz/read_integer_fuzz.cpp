// ReadInteger and ParseInteger against a reference built on std::from_chars.
//
// Input: a byte that picks the buffer size of a reading channel (2 to 41 bytes, so that tokens
// straddle refills), then the token bytes for ParseInteger, which are also the content of a file
// that ReadInteger reads through that channel.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "export/read_integer.h"
#include "fuzz_support.h"
#include "textio/read_channel.h"

namespace veltra::fuzz {
namespace {

// The header's count grammar, spelt out once more: an optional sign, then decimal digits or a
// hexadecimal prefix ($, x, X, 0x, 0X) and hexadecimal digits.
std::optional<std::int32_t> ReferenceInteger(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  int base = 10;
  if (token.starts_with('$') || token.starts_with('x') || token.starts_with('X')) {
    base = 16;
    token.remove_prefix(1);
  } else if (token.starts_with("0x") || token.starts_with("0X")) {
    base = 16;
    token.remove_prefix(2);
  }
  if (token.empty()) return std::nullopt;
  // from_chars takes no sign and no prefix for an unsigned type: every character must be a digit.
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(token.data(), token.data() + token.size(), magnitude, base);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFu) return std::nullopt;
    const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude));
}

void CheckParse(std::string_view token) {
  const IntegerParse got = ParseInteger(token);
  const std::optional<std::int32_t> want = ReferenceInteger(token);
  FUZZ_CHECK((got.status == IntegerStatus::Ok) == want.has_value(), "token %s: status %d",
             Printable(token).c_str(), static_cast<int>(got.status));
  if (want) {
    FUZZ_CHECK(got.value == *want, "token %s: %d, the reference gives %d", Printable(token).c_str(),
               got.value, *want);
  }
}

// ReadInteger: characters of code 32 or less are skipped (a Ctrl-Z ends the data: 0, nothing
// recorded), then up to 32 characters above code 32 make the token; the rest stays unread.
void CheckRead(std::string_view content, std::size_t capacity) {
  std::size_t at = 0;
  while (at < content.size() && static_cast<unsigned char>(content[at]) <= ' ' &&
         content[at] != kCtrlZ) {
    ++at;
  }
  std::string_view token;
  std::optional<std::int32_t> want = 0;
  if (at < content.size() && content[at] != kCtrlZ) {
    std::size_t end = at;
    while (end < content.size() &&
           end - at<kIntegerTokenLength&& static_cast<unsigned char>(content[end])> ' ') {
      ++end;
    }
    token = content.substr(at, end - at);
    want = ReferenceInteger(token);
    at = end;
  }

  const std::string path = ScratchFile("integer.txt");
  WriteWholeFile(path, content);
  Failure failure;
  ReadChannel channel;
  InitReadChannel(channel, failure, capacity);
  OpenForReading(channel, path);
  const std::int32_t got = ReadInteger(channel);
  std::string rest;
  for (int next; (next = PeekByte(channel)) >= 0; SkipByte(channel)) rest += static_cast<char>(next);
  CloseChannel(channel);

  if (want) {
    FUZZ_CHECK(!HasFailed(failure) && got == *want, "content %s: %d (failure %d), expected %d",
               Printable(content).c_str(), got, static_cast<int>(failure.kind), *want);
  } else {
    FUZZ_CHECK(failure.kind == FailureKind::InvalidNumber,
               "content %s: token %s was taken as %d (failure %d)", Printable(content).c_str(),
               Printable(token).c_str(), got, static_cast<int>(failure.kind));
  }
  FUZZ_CHECK(rest == content.substr(at), "content %s: %s left unread, expected %s",
             Printable(content).c_str(), Printable(rest).c_str(),
             Printable(content.substr(at)).c_str());
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  veltra::fuzz::CheckParse(bytes.substr(0, 40));
  veltra::fuzz::CheckRead(bytes, data[0] % 40 + 2);
  return 0;
}
