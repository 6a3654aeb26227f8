// A name (of a table, a column, a trigger) as an identifier of SQL text: in double quotes, a
// double quote inside it doubled, so that any name stands for itself and nothing else.
#pragma once

#include <string>
#include <string_view>

namespace veltra::gpkg {

inline std::string Quoted(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace veltra::gpkg
