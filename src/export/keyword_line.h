// Keyword lines of an export as the field writes it: "KEYWORD: value", recognised by their text
// wherever they stand, whatever their indentation, letter case or blanks inside the keyword.
//
// A blank is any byte of code 32 or below (blank, tab, a stray CR and the other control
// characters), as in the converter's tokens.
//
// A keyword line is, after any leading blanks, an ASCII letter, then any number of blanks and
// printable ASCII characters other than "," and ":", then a ":". The keyword runs from that
// letter to the colon, its trailing blanks left out; the value is the rest of the line after the
// colon, leading and trailing blanks left out (it may be empty and may hold further colons).
// A comma or a byte above 126 before the first colon makes the line no keyword line. So a point
// line never is one: it begins with a digit, a sign or a point, or (like the levee points
// "x, y, None") holds a comma before any colon; a number line without a colon cannot be one
// either.
#pragma once

#include <string_view>

namespace veltra {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The byte a keyword line starts with, after its leading blanks.
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A byte that may stand in a keyword after its first letter: a blank, or printable ASCII but
// the comma (the colon ends the keyword before this is asked).
inline bool IsKeywordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= '~' && byte != ',';
}

// Where the text after its leading blanks starts: its size for a text of blanks only.
inline std::size_t FirstNonBlank(std::string_view text) {
  std::size_t first = 0;
  while (first != text.size() && IsBlank(text[first])) ++first;
  return first;
}

// The text without its leading and trailing blanks.
inline std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = FirstNonBlank(text);
  std::size_t last = text.size();
  while (last != first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

struct KeywordLine {
  std::string_view keyword;  // as written: never empty, no blank at either end
  std::string_view value;    // trimmed, maybe empty
};

// `line` without its line end (the caller has dropped a CR before the LF). Returns false, and
// leaves `out` as it was, for a line that is no keyword line. The views point into `line`.
bool ParseKeywordLine(std::string_view line, KeywordLine& out);

// Whether a keyword as ParseKeywordLine gives it is `name`, written in upper case with single
// blanks ("CROSS-SECTION", "SURFACE LINE", "STREAM ID", "END"): ASCII letters compare without
// regard to case, and any run of blanks inside the keyword stands for one blank of `name`.
// "END   CROSS-SECTIONS" is "END CROSS-SECTIONS"; "BEGINSTREAMNETWORK" is not
// "BEGIN STREAM NETWORK". No allocation.
bool IsKeyword(std::string_view keyword, std::string_view name);

}  // namespace veltra
