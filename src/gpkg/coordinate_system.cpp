#include "gpkg/coordinate_system.h"

#include <charconv>

#include "textio/utf8_text.h"

namespace veltra::gpkg {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool SameLetters(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The EPSG code of the authority node whose opening bracket is at `open`: ["EPSG","3857"] or
// ["EPSG",3857]; 0 where it is not EPSG's or its code is not a positive number.
std::int32_t AuthorityCode(std::string_view wkt, std::size_t open) {
  std::size_t at = open + 1;
  auto skipBlanks = [&] {
    while (at < wkt.size() && IsBlank(wkt[at])) ++at;
  };
  skipBlanks();
  if (at >= wkt.size() || wkt[at] != '"') return 0;
  const std::size_t nameEnd = wkt.find('"', at + 1);
  if (nameEnd == std::string_view::npos) return 0;
  if (!SameLetters(wkt.substr(at + 1, nameEnd - at - 1), "EPSG")) return 0;
  at = nameEnd + 1;
  skipBlanks();
  if (at >= wkt.size() || wkt[at] != ',') return 0;
  ++at;
  skipBlanks();
  if (at < wkt.size() && wkt[at] == '"') ++at;
  std::int32_t code = 0;
  const auto [end, error] = std::from_chars(wkt.data() + at, wkt.data() + wkt.size(), code);
  if (error != std::errc() || code <= 0) return 0;
  if (end < wkt.data() + wkt.size() && *end != '"' && *end != ']' && *end != ',' && !IsBlank(*end))
    return 0;
  return code;
}

}  // namespace

CoordinateSystem EpsgSystem(std::int32_t code) { return CoordinateSystem{code, {}, {}}; }

CoordinateSystem WktSystem(std::string_view wkt) {
  // The text as the GeoPackage stores it, in UTF-8: a .prj in the code page of its system
  // (Windows-1252) is read so.
  std::string text;
  AppendAsUtf8(text, wkt);
  return CoordinateSystem{RootEpsgCode(text), text, WktName(text)};
}

std::int32_t RootEpsgCode(std::string_view wkt) {
  // Walks the nodes keyword[...] (or keyword(...)) keeping the depth; quoted text is passed over.
  // An authority node at depth 1 is a child of the root. The last one there counts: WKT puts the
  // root's authority at its end.
  int depth = 0;
  std::int32_t code = 0;
  std::size_t keywordStart = 0;
  for (std::size_t at = 0; at < wkt.size(); ++at) {
    const char c = wkt[at];
    if (c == '"') {
      const std::size_t close = wkt.find('"', at + 1);
      if (close == std::string_view::npos) break;
      at = close;
      keywordStart = at + 1;
    } else if (c == '[' || c == '(') {
      std::string_view keyword = wkt.substr(keywordStart, at - keywordStart);
      while (!keyword.empty() && IsBlank(keyword.front())) keyword.remove_prefix(1);
      while (!keyword.empty() && IsBlank(keyword.back())) keyword.remove_suffix(1);
      if (depth == 1 && (SameLetters(keyword, "AUTHORITY") || SameLetters(keyword, "ID"))) {
        if (const std::int32_t found = AuthorityCode(wkt, at)) code = found;
      }
      ++depth;
      keywordStart = at + 1;
    } else if (c == ']' || c == ')') {
      --depth;
      keywordStart = at + 1;
    } else if (c == ',') {
      keywordStart = at + 1;
    }
  }
  return code;
}

std::string WktName(std::string_view wkt) {
  const std::size_t open = wkt.find('"');
  if (open == std::string_view::npos) return {};
  const std::size_t close = wkt.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(wkt.substr(open + 1, close - open - 1));
}

}  // namespace veltra::gpkg
