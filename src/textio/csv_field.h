// A text as one field of a CSV table, as RFC 4180 has it: as it is when it holds no comma,
// double quote, CR or LF; else in double quotes, each double quote in it doubled. The one rule
// of both programs' CSV texts (the CSV table's names and labels, the points table's fields).
#pragma once

#include <string>
#include <string_view>

namespace veltra {

// Appends `text` as a field.
inline void AppendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// `text` as a field.
inline std::string QuotedCsvField(std::string_view text) {
  std::string field;
  AppendCsvField(field, text);
  return field;
}

}  // namespace veltra
