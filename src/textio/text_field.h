// A text field of capacity N: 0 to N single-byte characters, its length part of its value.
// Two fields are equal only with the same length and the same bytes: case-sensitive, nothing
// trimmed. VELTRA_2_CSV's fields hold up to 255 characters, as its tables' labels do
// (kMaxLabelLength); VELTRA_BATCH's labels as many as a line of an export holds.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace veltra {

template <std::size_t N>
struct TextField {
  static_assert(N >= 1, "a text field holds at least one character");
  std::array<char, N> chars{};
  std::size_t length = 0;

  std::string_view View() const { return {chars.data(), length}; }
};

// The field holds `text`, cut to its capacity.
template <std::size_t N>
void SetText(TextField<N>& field, std::string_view text) {
  field.length = text.copy(field.chars.data(), field.chars.size());
}

template <std::size_t N>
bool operator==(const TextField<N>& field, std::string_view text) {
  return field.View() == text;
}

}  // namespace veltra
