// A count with its noun, in the singular for one: "1 line", "2 lines", "0 sections". For the
// messages and summaries that count what they found.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace veltra {

template <std::integral Count>
std::string CountedNoun(Count count, std::string_view one, std::string_view many) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
  return text;
}

}  // namespace veltra
