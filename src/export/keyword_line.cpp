#include "export/keyword_line.h"

namespace veltra {
namespace {

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

bool ParseKeywordLine(std::string_view line, KeywordLine& out) {
  const std::size_t size = line.size();
  std::size_t i = FirstNonBlank(line);
  // Point lines, nearly all the lines of an export, stop here at their first digit.
  if (i == size || !IsAsciiLetter(line[i])) return false;
  const std::size_t first = i;
  for (++i; i != size && line[i] != ':'; ++i) {
    if (!IsKeywordByte(line[i])) return false;
  }
  if (i == size) return false;
  std::size_t last = i;
  while (IsBlank(line[last - 1])) --last;  // stops at the letter at `first` at the latest
  out.keyword = line.substr(first, last - first);
  out.value = TrimBlanks(line.substr(i + 1));
  return true;
}

bool IsKeyword(std::string_view keyword, std::string_view name) {
  // A run of blanks only lengthens the keyword, so a shorter one cannot match.
  if (keyword.size() < name.size()) return false;
  std::size_t k = 0;
  for (const char wanted : name) {
    if (k == keyword.size()) return false;
    if (wanted == ' ') {
      if (!IsBlank(keyword[k])) return false;
      while (k != keyword.size() && IsBlank(keyword[k])) ++k;
    } else {
      if (UpperAscii(keyword[k]) != wanted) return false;
      ++k;
    }
  }
  return k == keyword.size();
}

}  // namespace veltra
