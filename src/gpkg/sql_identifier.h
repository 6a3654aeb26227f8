// Names of tables, columns and triggers in SQL text: an identifier quoted so that it stands for
// itself, and two names compared as SQLite compares them.
#pragma once

#include <string>
#include <string_view>

namespace veltra::gpkg {

// A name as an identifier of SQL text: in double quotes, a double quote inside it doubled, so
// that any name stands for itself and nothing else.
inline std::string Quoted(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// A name as SQLite tells names apart: its ASCII letters in lower case (SQLite takes "wse_MAX_WS"
// and "wse_Max_WS" for one column; other bytes as they are).
inline std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Two names that SQLite takes for one.
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldedName(a) == FoldedName(b);
}

}  // namespace veltra::gpkg
