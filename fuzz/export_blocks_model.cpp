/*
 * Turns the keyword lines, lists and nested blocks of an export text into one descriptive string
 * per finished record, plus warning line numbers and a count of unknown blocks. ModelExportBlocks
 * walks the lines: keyword lines go to Model::Line, which moves a stack of open frames, and other
 * lines to Model::Item as entries of the open list. Both check values against a shape through
 * ReadValues. Records are filled in the single slots of one shared ExportRecords, so a block is
 * described as it closes, before a later block clears its slot.
 */
#include "export_blocks_model.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace veltra::fuzz {
namespace {

// --- text ---------------------------------------------------------------------------------

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The result is a view into the same bytes and must not outlive them. Blank takes every byte up to
// 32, so tabs and a trailing carriage return go too; its unsigned cast keeps bytes from 0x80 up
// from comparing as negative where char is signed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

// The well-formed UTF-8 byte sequences, as the Unicode standard tabulates them: for each range of
// first bytes, the ranges of the bytes that follow.
struct Utf8Row {
  unsigned char firstLow, firstHigh;
  int follow;
  unsigned char secondLow, secondHigh;  // the second byte; any further ones are 80..BF
};
constexpr Utf8Row kUtf8Rows[] = {
    {0x00, 0x7F, 0, 0, 0},       {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF},
    {0xE1, 0xEC, 2, 0x80, 0xBF}, {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF},
    {0xF0, 0xF0, 3, 0x90, 0xBF}, {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

// Picks the row by the first byte, then checks the bytes that follow. For ED A0 80 the row of ED
// allows 80..9F as second byte, so A0 fails it. An empty text is well-formed.
bool WellFormedUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    const Utf8Row* row = nullptr;
    for (const Utf8Row& r : kUtf8Rows) {
      if (b >= r.firstLow && b <= r.firstHigh) row = &r;
    }
    // The last byte of the sequence sits at i + follow and must exist. E2 82 at the end of a text
    // gives 0 + 2 >= 2, so the cut sequence is refused before the loop below reads past the view.
    if (row == nullptr || i + static_cast<std::size_t>(row->follow) >= s.size()) return false;
    for (int k = 1; k <= row->follow; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      const unsigned char low = k == 1 ? row->secondLow : 0x80;
      const unsigned char high = k == 1 ? row->secondHigh : 0xBF;
      if (c < low || c > high) return false;
    }
    i += 1 + static_cast<std::size_t>(row->follow);
  }
  return true;
}

// The text in UTF-8: as it is when well-formed, else each byte read as Windows-1252 by iconv; the
// bytes iconv does not take are the C1 controls of their number.
std::string Utf8(std::string_view text) {
  // The choice is made for the whole text: one ill-formed byte makes every byte be read as
  // Windows-1252, including those of sequences that were well-formed by themselves.
  if (WellFormedUtf8(text)) return std::string(text);
  // Opened once, at the first text that needs it, and shared by all later calls, so the conversion
  // state must be left clean after a failure.
  static iconv_t converter = iconv_open("UTF-8", "CP1252");
  std::string out;
  for (const char c : text) {
    char in[1] = {c};
    char buffer[8];
    char* inPointer = in;
    char* outPointer = buffer;
    std::size_t inLeft = 1, outLeft = sizeof buffer;
    // One byte is converted at a time, so a refusal concerns exactly this byte and the bytes
    // around it are not lost.
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) ==
        static_cast<std::size_t>(-1)) {
      // The call without buffers puts the shared converter back into its initial state before the
      // next byte.
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      // 0xC2 followed by a byte of 80..BF encodes the code point of that same number, so 0x81
      // becomes C2 81.
      out += static_cast<char>(0xC2);
      out += c;
    } else {
      out.append(buffer, outPointer);
    }
  }
  return out;
}

// --- keyword lines ------------------------------------------------------------------------

struct Keyword {
  std::string key;           // upper case, no blank
  std::string_view written;  // from its letter to the colon, trailing blanks left out
  std::string_view value;    // trimmed
};

// Splits a line at its first colon, provided the first non-blank is an ASCII letter. " Stream ID :
// Mill: East " gives key STREAMID, written "Stream ID" and value "Mill: East". The two views point
// into the line; only the key is a copy.
std::optional<Keyword> KeywordOf(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && Blank(line[i])) ++i;
  if (i == line.size()) return std::nullopt;
  const char first = line[i];
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return std::nullopt;
  const std::size_t colon = line.find(':', i);
  if (colon == std::string_view::npos) return std::nullopt;
  Keyword keyword;
  for (std::size_t k = i; k < colon; ++k) {
    const auto byte = static_cast<unsigned char>(line[k]);
    // A comma, or a byte above 126 before the colon, makes the line an ordinary one, which may
    // then be an item of the open list.
    if (byte > 126 || byte == ',') return std::nullopt;
    if (byte <= 32) continue;
    keyword.key += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  }
  // This walk back needs no lower bound: it stops at the letter at i at the latest.
  std::size_t end = colon;
  while (Blank(line[end - 1])) --end;
  keyword.written = line.substr(i, end - i);
  keyword.value = Trim(line.substr(colon + 1));
  return keyword;
}

// --- values -------------------------------------------------------------------------------

// The values of a text: cut at every comma, each piece cut into words at blanks; a piece without
// a word, where the text holds a comma, is one empty value.
std::vector<std::string_view> Values(std::string_view text) {
  // The text "1, 2 3,,4" gives 1, 2, 3, an empty value and 4. A trailing comma adds an empty value
  // as well, while a blank text without a comma gives no value at all. The views point into the
  // text.
  std::vector<std::string_view> values;
  const bool anyComma = text.find(',') != std::string_view::npos;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    bool anyWord = false;
    std::size_t k = 0;
    while (k < piece.size()) {
      if (Blank(piece[k])) {
        ++k;
        continue;
      }
      std::size_t end = k;
      while (end < piece.size() && !Blank(piece[end])) ++end;
      values.push_back(piece.substr(k, end - k));
      anyWord = true;
      k = end;
    }
    // An empty value keeps its position, so the values after it do not move up into the wrong
    // field.
    if (!anyWord && anyComma) values.push_back(piece.substr(0, 0));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return values;
}

// An empty value and the words none and null, in any mix of case, stand for a value left out,
// which is not a fault in itself.
bool NoValue(std::string_view v) {
  if (v.empty()) return true;
  std::string lower;
  for (const char c : v) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "none" || lower == "null";
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The tables' form of a number: [+-]? digits* (. digits*)? ([eE] [+-]? digits+)?, not a sign
// alone. A form without a digit in its mantissa ("." "e5" "+.") is a zero of its sign. `digits`
// tells whether the mantissa has one; `overflow` is set where the exponent less the count of
// fraction digits reaches 5120, which the tables take as beyond the doubles whatever the digits.
bool NumberForm(std::string_view v, bool& digits, bool& overflow) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  const std::size_t start = i;
  std::size_t count = 0;
  std::int64_t fraction = 0;
  while (i < v.size() && Digit(v[i])) ++i, ++count;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && Digit(v[i])) ++i, ++count, ++fraction;
  }
  digits = count != 0;
  std::int64_t exponent = 0;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    std::size_t exponentDigits = 0;
    while (i < v.size() && Digit(v[i])) {
      // From 1000000000 on, further digits are read but no longer added, so a long run of them
      // cannot overflow the integer. The exponent is far beyond the limit of 5120 by then.
      if (exponent < 1000000000) exponent = exponent * 10 + (v[i] - '0');
      ++i, ++exponentDigits;
    }
    // An exponent letter needs at least one digit after it, so "1e" and "1e+" are no numbers.
    if (exponentDigits == 0) return false;
    if (negative) exponent = -exponent;
  }
  if (i == start) return false;  // a sign alone
  // For 1.5e5121 this is 5121 - 1 = 5120, an overflow; 1.5e5120 gives 5119 and passes here, to be
  // refused as infinite in ReadValues. The digits do not count, so 0e5120 is an overflow too.
  overflow = exponent - fraction >= 5120;
  return i == v.size();
}

// What a line of values must look like. The first `required` values must be present as numbers,
// and `most` bounds the count.
struct ShapeModel {
  std::size_t required;
  std::size_t most;  // 0: any number
  // The value at position `most`, if the line has that many, is a whole number and lands in
  // `wholes`. It must lie beyond the required ones, since those are looked up in `numbers`.
  bool wholeLast;
};

// Three lists with one position per value. A position holds a number or a whole number or, for a
// value left out, neither. The texts are views of the line that was read and live no longer than
// it does.
struct ValuesModel {
  std::vector<std::string_view> texts;
  std::vector<std::optional<double>> numbers;
  std::vector<std::optional<std::int64_t>> wholes;
};

// False for any fault of the values.
bool ReadValues(std::string_view text, ShapeModel shape, ValuesModel& out) {
  out.texts = Values(text);
  for (std::size_t i = 0; i < out.texts.size(); ++i) {
    // strtod and strtoll need a terminated string, which a view into the line does not give.
    const std::string v(out.texts[i]);
    std::optional<double> number;
    std::optional<std::int64_t> whole;
    if (!NoValue(v)) {
      // Counted by position, not by being the last one present: with `most` 4, the third of three
      // values is still read as a number.
      if (shape.wholeLast && i + 1 == shape.most) {
        std::size_t k = v[0] == '+' || v[0] == '-' ? 1 : 0;
        // Only a sign and decimal digits pass, so 12.0 is a fault here and strtoll always consumes
        // the whole text.
        if (k == v.size()) return false;
        for (; k < v.size(); ++k) {
          if (!Digit(v[k])) return false;
        }
        // strtoll reports a value out of range through errno and does not clear it on success, so
        // an old ERANGE would otherwise refuse a good number.
        errno = 0;
        const long long parsed = std::strtoll(v.c_str(), nullptr, 10);
        if (errno == ERANGE) return false;
        whole = parsed;
      } else {
        bool digits = false, overflow = false;
        if (!NumberForm(v, digits, overflow) || overflow) return false;
        // A form without mantissa digits is given its zero here, because strtod would find no
        // number in "-." and lose the minus sign.
        const double parsed = digits ? std::strtod(v.c_str(), nullptr) : v[0] == '-' ? -0.0 : 0.0;
        // Catches what the exponent test lets through, such as 1e400, which strtod turns into
        // infinity.
        if (std::isinf(parsed)) return false;
        number = parsed;
      }
    }
    out.numbers.push_back(number);
    out.wholes.push_back(whole);
  }
  const std::size_t count = out.texts.size();
  if (shape.most != 0 && (count < shape.required || count > shape.most)) return false;
  // A required value must be there: "5, none" fails a shape with two required values although its
  // count is right.
  for (std::size_t i = 0; i < shape.required; ++i) {
    if (!out.numbers[i]) return false;
  }
  // Padded to at least four positions, so callers may look at optional values up to index 3
  // without checking the count. The texts are not padded and still tell the true count.
  out.numbers.resize(std::max<std::size_t>(count, 4));
  out.wholes.resize(std::max<std::size_t>(count, 4));
  return true;
}

// --- the tables of the rules --------------------------------------------------------------

const std::set<std::string> kGroups = {
    "HEADER",           "SPATIALEXTENT",    "STREAMNETWORK",
    "CROSS-SECTIONS",   "BOUNDS",           "STORAGEAREAS",
    "LEVEES",           "INEFFECTIVEAREAS", "BLOCKEDOBSTRUCTIONS",
    "BRIDGES/CULVERTS", "INLINESTRUCTURES", "LATERALSTRUCTURES",
};

// The keywords that open a block in a group (ENDPOINT: a block of its one line).
const std::map<std::string, std::set<std::string>> kOpeners = {
    {"STREAMNETWORK", {"REACH", "ENDPOINT"}},
    {"BOUNDS", {"PROFILELIMITS"}},
    {"STORAGEAREAS", {"SAID"}},
    {"LEVEES", {"LEVEEID"}},
    {"INEFFECTIVEAREAS", {"INEFFECTIVEID"}},
    {"BLOCKEDOBSTRUCTIONS", {"BLOCKEDID"}},
    {"BRIDGES/CULVERTS", {"BRIDGE/CULVERT", "INLINESTRUCTURE", "LATERALSTRUCTURE"}},
    {"INLINESTRUCTURES", {"BRIDGE/CULVERT", "INLINESTRUCTURE", "LATERALSTRUCTURE"}},
    {"LATERALSTRUCTURES", {"BRIDGE/CULVERT", "INLINESTRUCTURE", "LATERALSTRUCTURE"}},
};

// What a keyword of a block does: a text, a number, a whole number, values, or a list (held once,
// but the POLYGON: lists of a PROFILE LIMITS:).
enum class Does { Heading, Text, Number, Whole, Banks, Lengths, Elevations, List, Lists };

struct Action {
  Does does;
  // A key of kListShapes; empty for the actions that read their value from the keyword line
  // itself.
  std::string list;  // the list it opens
};

// Keyed by the kind of the open frame. BlockKeyword looks its block up without a check, so every
// kind of block that can be opened needs an entry here, and every list named here needs a shape in
// kListShapes.
const std::map<std::string, std::map<std::string, Action>> kBlockKeywords = {
    {"CROSS-SECTION",
     {{"STREAMID", {Does::Heading, ""}},
      {"REACHID", {Does::Heading, ""}},
      {"STATION", {Does::Heading, ""}},
      {"NODENAME", {Does::Text, ""}},
      {"BANKPOSITIONS", {Does::Banks, ""}},
      {"REACHLENGTHS", {Does::Lengths, ""}},
      {"WATERELEVATION", {Does::Elevations, ""}},
      {"NVALUES", {Does::List, "nvalues"}},
      {"CUTLINE", {Does::List, "cut"}},
      {"SURFACELINE", {Does::List, "ground"}},
      {"WATERSURFACEEXTENTS", {Does::List, "extents"}}}},
    {"STRUCTURE",
     {{"STREAMID", {Does::Text, ""}},
      {"REACHID", {Does::Text, ""}},
      {"STATION", {Does::Text, ""}},
      {"NODENAME", {Does::Text, ""}},
      {"USDISTANCE", {Does::Number, ""}},
      {"TOPWIDTH", {Does::Number, ""}},
      {"CUTLINE", {Does::List, "structure cut"}},
      {"SURFACELINE", {Does::List, "structure surface"}}}},
    {"REACH",
     {{"STREAMID", {Does::Text, ""}},
      {"REACHID", {Does::Text, ""}},
      {"FROMPOINT", {Does::Whole, ""}},
      {"TOPOINT", {Does::Whole, ""}},
      {"CENTERLINE", {Does::List, "centerline"}}}},
    {"PROFILELIMITS", {{"PROFILEID", {Does::Text, ""}}, {"POLYGON", {Does::Lists, "flood"}}}},
    {"SAID", {{"POLYGON", {Does::List, "storage"}}, {"ELEVATION-VOLUME", {Does::List, "ev"}}}},
    {"INEFFECTIVEID", {{"POLYGON", {Does::List, "area"}}}},
    {"BLOCKEDID", {{"POLYGON", {Does::List, "area"}}}},
    {"LEVEEID", {{"SURFACELINE", {Does::List, "levee"}}}},
};

// Required count, greatest count and whether the last is whole. A centerline point thus needs x
// and y and may add two more numbers; a levee vertex may add one.
const std::map<std::string, ShapeModel> kListShapes = {
    {"centerline", {2, 4, false}},    {"cut", {2, 2, false}},
    {"ground", {3, 3, false}},        {"nvalues", {2, 2, false}},
    {"extents", {4, 4, false}},       {"flood", {2, 2, false}},
    {"storage", {2, 2, false}},       {"ev", {2, 2, false}},
    {"area", {2, 2, false}},          {"levee", {2, 3, false}},
    {"structure cut", {2, 2, false}}, {"structure surface", {3, 3, false}},
};

struct Frame {
  std::string kind;  // a group "BEGIN" + name, "?" + name for an unknown one, or a block's key
  std::uint64_t line;
  // The keys already met in this block, by which Once finds a repetition.
  std::set<std::string> seen;
};

// Tells the frames that hold blocks or are passed over from the record blocks, whose kinds are
// never spelled with either prefix.
bool IsGroup(const Frame& f) { return f.kind.starts_with("BEGIN") || f.kind.starts_with("?"); }

// The state of the reading between two lines. `open` is a stack with the innermost frame at its
// back, `list` says what an ordinary line means now, and `records` holds the data of the blocks
// being filled.
struct Model {
  BlocksModel result;
  ExportRecords records;
  std::vector<Frame> open;
  std::string list;  // "" none, "skip", "names" or a key of kListShapes
  // The PROFILE NAMES keyword as it was written, since each name that follows also becomes a
  // header entry under it.
  std::string profileKeyword;

  bool lost = false;  // an item of the open list could not be read: the rest is passed over
  bool unnamedProfilesTold = false;  // water elevations under a header naming no profiles

  bool InSection() const { return !open.empty() && open.back().kind == "CROSS-SECTION"; }

  // A value that costs its attribute or geometry: a warning at its line, the reading goes on.
  bool Lose(std::uint64_t line) {
    result.warningLines.push_back(line);
    return true;
  }

  // The description is taken at once, because the slot in `records` is cleared when a later block
  // of its kind opens.
  void Hand(RecordKind kind) { result.records.push_back(DescribeRecord(kind, records)); }

  void Open(const std::string& kind, std::uint64_t line, const Keyword& keyword) {
    // Pushes the frame, then replaces the record of its kind, so nothing from the previous block
    // leaks into this one. A group other than the header has no record and gets just its frame.
    open.push_back({kind, line, {}});
    if (kind == "BEGINHEADER") records.header = HeaderRecord{line, {}, {}};
    if (kind == "REACH") records.reach = ReachRecord{}, records.reach.line = line;
    if (kind == "CROSS-SECTION")
      records.section = CrossSectionRecord{}, records.section.line = line;
    if (kind == "PROFILELIMITS")
      records.floodExtent = FloodExtentRecord{}, records.floodExtent.line = line;
    if (kind == "SAID") {
      records.storageArea = StorageAreaRecord{};
      records.storageArea.line = line;
      records.storageArea.id = Utf8(keyword.value);
    }
    if (kind == "INEFFECTIVEID" || kind == "BLOCKEDID") {
      records.area = AreaRecord{line, Utf8(keyword.value), {}, false};
    }
    if (kind == "LEVEEID") records.levee = LeveeRecord{line, Utf8(keyword.value), {}};
    if (kind == "STRUCTURE") {
      records.structure = StructureRecord{};
      records.structure.line = line;
      // The three kinds of structure share the frame kind STRUCTURE, so the keyword that opened
      // the block is what still tells them apart.
      records.structure.kind = keyword.key == "BRIDGE/CULVERT"    ? StructureKind::BridgeCulvert
                               : keyword.key == "INLINESTRUCTURE" ? StructureKind::Inline
                                                                  : StructureKind::Lateral;
    }
  }

  bool Close(std::uint64_t) {
    // Needs an open frame. Kinds missing from the table, such as plain groups and unknown blocks,
    // are popped without a record.
    const Frame top = open.back();
    open.pop_back();
    static const std::map<std::string, RecordKind> kinds = {
        {"BEGINHEADER", RecordKind::Header},
        {"REACH", RecordKind::Reach},
        {"CROSS-SECTION", RecordKind::CrossSection},
        {"PROFILELIMITS", RecordKind::FloodExtent},
        {"SAID", RecordKind::StorageArea},
        {"INEFFECTIVEID", RecordKind::IneffectiveArea},
        {"BLOCKEDID", RecordKind::BlockedObstruction},
        {"LEVEEID", RecordKind::Levee},
        {"STRUCTURE", RecordKind::Structure},
    };
    const auto kind = kinds.find(top.kind);
    if (kind != kinds.end()) Hand(kind->second);
    return true;
  }

  // False for a second time: a warning, the line (and its list) passed over. (A section's heading
  // and surface line come once by their parts.)
  bool Once(const std::string& key, std::uint64_t line) {
    // The insertion answers whether the key is new in the innermost block; the same key in another
    // block does not count.
    if (open.back().seen.insert(key).second) return true;
    Lose(line);
    list = "skip";
    return false;
  }

  // A block that lost its end: a warning, and every frame above `depth` closed, records handed.
  bool Recover(std::uint64_t line, std::size_t depth) {
    // One warning is given however many frames are closed. They close from the innermost out, so a
    // block's record is handed before that of the group around it.
    Lose(line);
    while (open.size() > depth) {
      if (!Close(line)) return false;
    }
    return true;
  }

  // Carries out a keyword inside a record block. Single values are stored right away, whereas a
  // list keyword just sets `list`, and Item stores the lines that follow.
  bool BlockKeyword(const Keyword& kw, std::uint64_t line) {
    const std::string block = open.back().kind;
    const auto table = kBlockKeywords.find(block);
    const auto action = table->second.find(kw.key);
    // A keyword the block does not know is no fault: it and the lines up to the next keyword are
    // passed over without a warning.
    if (action == table->second.end()) {
      list = "skip";
      return true;
    }
    const Action& a = action->second;
    // A flood extent may hold several polygons, so its POLYGON keyword is exempt from the rule of
    // one use.
    if (a.does != Does::Lists && !Once(kw.key, line)) return true;
    CrossSectionRecord& section = records.section;
    ValuesModel v;
    switch (a.does) {
      case Does::Heading: {
        std::string_view value = kw.value;
        // A star at the end marks an interpolated section and is not part of the station: "1200.5
        // *" sets the flag and stores 1200.5.
        if (kw.key == "STATION" && !value.empty() && value.back() == '*') {
          section.interpolated = true;
          value = Trim(value.substr(0, value.size() - 1));
        }
        (kw.key == "STREAMID"  ? section.river
         : kw.key == "REACHID" ? section.reach
                               : section.station) = Utf8(value);
        return true;
      }
      case Does::Text: {
        // Each block with a Text keyword in kBlockKeywords needs a branch here, or the pointer
        // stays null at the assignment below.
        std::string* field = nullptr;
        if (block == "CROSS-SECTION") field = &section.nodeName;
        if (block == "PROFILELIMITS") field = &records.floodExtent.profile;
        if (block == "REACH")
          field = kw.key == "STREAMID" ? &records.reach.river : &records.reach.reach;
        if (block == "STRUCTURE") {
          StructureRecord& s = records.structure;
          field = kw.key == "STREAMID"  ? &s.river
                  : kw.key == "REACHID" ? &s.reach
                  : kw.key == "STATION" ? &s.station
                                        : &s.nodeName;
        }
        *field = Utf8(kw.value);
        return true;
      }
      case Does::Number:
        // With no required value, an empty text or "none" simply leaves the field unset. Two
        // values, or one that is no number, cost the field and a warning.
        if (!ReadValues(kw.value, {0, 1, false}, v)) return Lose(line);
        (kw.key == "USDISTANCE" ? records.structure.usDistance : records.structure.topWidth) =
            v.numbers[0];
        return true;
      case Does::Whole:
        // The single value is the last of its shape and therefore whole, which is why it is taken
        // from `wholes` and not from `numbers`.
        if (!ReadValues(kw.value, {0, 1, true}, v)) return Lose(line);
        (kw.key == "FROMPOINT" ? records.reach.fromPoint : records.reach.toPoint) = v.wholes[0];
        return true;
      case Does::Banks:
        // Position decides the side: "none, 35" leaves the left bank unset and sets the right to
        // 35, and a lone value sets just the left.
        if (!ReadValues(kw.value, {0, 2, false}, v)) return Lose(line);
        section.bankLeft = v.numbers[0];
        section.bankRight = v.numbers[1];
        return true;
      case Does::Lengths:
        if (!ReadValues(kw.value, {0, 3, false}, v)) return Lose(line);
        section.lengthLeft = v.numbers[0];
        section.lengthChannel = v.numbers[1];
        section.lengthRight = v.numbers[2];
        return true;
      case Does::Elevations:
        // The count has no limit in the shape because the bound is the number of profile names in
        // the header, tested below. Fewer values than names are accepted.
        if (!ReadValues(kw.value, {0, 0, false}, v)) return Lose(line);
        // No profile named: nothing kept, told once an export where a value is a number.
        if (records.header.profileNames.empty()) {
          section.waterElevations.clear();
          bool anyNumber = false;
          for (std::size_t i = 0; i < v.texts.size(); ++i) anyNumber |= v.numbers.size() > i && v.numbers[i].has_value();
          if (anyNumber && !unnamedProfilesTold) {
            unnamedProfilesTold = true;
            return Lose(line);
          }
          return true;
        }
        // More values than the header's profiles: a blank typed inside a number.
        if (!records.header.profileNames.empty() &&
            v.texts.size() > records.header.profileNames.size())
          return Lose(line);
        // Takes off the padding of ReadValues: two values come with four positions, and the two
        // extra ones would otherwise pass for elevations left out.
        v.numbers.resize(v.texts.size());
        section.waterElevations = v.numbers;
        return true;
      case Does::List:
        // The flags record that the keyword was there, even if its list stays empty or is lost, so
        // the description can tell an empty list from an absent one.
        if (a.list == "cut") section.hasCutLine = true;
        if (a.list == "ground") section.hasSurfaceLine = true;
        if (a.list == "ev") records.storageArea.hasElevationVolume = true;
        list = a.list;
        return true;
      case Does::Lists:
        // Starts an empty polygon at the current end of the shared vertex list. After a first
        // polygon of four vertices the ends are 4, and this push makes them 4, 4; three more
        // vertices turn them into 4, 7.
        records.floodExtent.polygonEnds.push_back(records.floodExtent.vertices.size());
        list = a.list;
        return true;
    }
    return true;
  }

  bool Item(std::string_view line, std::uint64_t number) {
    // A name is the whole trimmed line, without a split at commas or blanks. It is stored as a
    // profile and as a header entry.
    if (list == "names") {
      records.header.profileNames.push_back(Utf8(Trim(line)));
      records.header.entries.push_back({profileKeyword, records.header.profileNames.back()});
      return true;
    }
    if (lost) return true;
    ValuesModel v;
    if (!ReadValues(line, kListShapes.at(list), v)) {
      // The ground points are the tables': a fault. Anything else costs its list, but for a
      // water surface extent, which costs its own line alone and keeps its place.
      if (list == "ground") return true;  // the tables fail the export there
      if (list == "extents") {
        records.section.waterSurfaceExtents.push_back({0, 0, 0, 0, true});
        return Lose(number);
      }
      if (list == "centerline") records.reach.centerline.clear();
      if (list == "cut") records.section.cutLine.clear();
      if (list == "nvalues") records.section.nValues.clear();
      // The vertices stay here, unlike in the other lists, because they are shared with the
      // earlier polygons; the flag marks the whole extent instead.
      if (list == "flood") records.floodExtent.lost = true;
      if (list == "storage") records.storageArea.polygon.clear(), records.storageArea.polygonLost = true;
      if (list == "ev") records.storageArea.elevationVolume.clear();
      if (list == "area") records.area.polygon.clear(), records.area.polygonLost = true;
      if (list == "levee") records.levee.vertices.clear();
      if (list == "structure cut") records.structure.cutLine.clear();
      if (list == "structure surface") records.structure.surfaceLine.clear();
      // Later items of this list are ignored without further warnings, so a bad list is told once.
      // The next keyword line clears the flag.
      lost = true;
      return Lose(number);
    }
    // Use it for positions the list's shape requires; the others may be unset and are passed on as
    // they are.
    const auto n = [&v](std::size_t i) { return *v.numbers[i]; };
    if (list == "centerline")
      records.reach.centerline.push_back({n(0), n(1), v.numbers[2], v.numbers[3]});
    if (list == "cut") records.section.cutLine.push_back({n(0), n(1)});
    if (list == "ground") records.section.groundPoints.push_back({n(0), n(1), n(2)});
    // The values were checked as numbers above but are kept as written, so their spelling survives
    // in the description.
    if (list == "nvalues")
      records.section.nValues.push_back({std::string(v.texts[0]), std::string(v.texts[1])});
    if (list == "extents") records.section.waterSurfaceExtents.push_back({n(0), n(1), n(2), n(3)});
    // An item belongs to the last polygon, whose end moves along with the vertex list.
    if (list == "flood") {
      records.floodExtent.vertices.push_back({n(0), n(1)});
      records.floodExtent.polygonEnds.back() = records.floodExtent.vertices.size();
    }
    if (list == "storage") records.storageArea.polygon.push_back({n(0), n(1)});
    if (list == "ev")
      records.storageArea.elevationVolume.push_back(
          {std::string(v.texts[0]), std::string(v.texts[1])});
    if (list == "area") records.area.polygon.push_back({n(0), n(1)});
    if (list == "levee") records.levee.vertices.push_back({n(0), n(1), v.numbers[2]});
    if (list == "structure cut") records.structure.cutLine.push_back({n(0), n(1)});
    if (list == "structure surface") records.structure.surfaceLine.push_back({n(0), n(1), n(2)});
    return true;
  }

  // Moves the reading on by one keyword line. The order of the tests matters: unknown blocks come
  // first, then the section, BEGIN and END lines that can change several frames, and last the
  // keywords that depend on the innermost frame.
  bool Line(const Keyword& kw, std::uint64_t line) {
    // Any keyword line ends the open list, whether or not the keyword is known.
    list = "";
    lost = false;
    const std::string& key = kw.key;
    if (!open.empty() && open.back().kind.starts_with("?")) {
      // The BEGIN of a group known where it stands ends the unknown blocks, as a CROSS-SECTION:
      // does: a spatial extent only in the header below them.
      bool knownGroup = key.size() > 5 && key.starts_with("BEGIN") && kGroups.count(key.substr(5));
      if (knownGroup && key == "BEGINSPATIALEXTENT") {
        // Looks beneath the unknown frames; `at` ends one past the frame found there, or at 0 when
        // there is none.
        std::size_t at = open.size();
        while (at != 0 && open[at - 1].kind.starts_with("?")) --at;
        knownGroup = at != 0 && open[at - 1].kind == "BEGINHEADER";
      }
      if (key != "CROSS-SECTION" && !knownGroup) {
        // An unknown block ends at the END of its own name. Everything else in it is passed over,
        // including further unknown BEGIN lines, which are neither opened nor counted.
        if (key == "END" + open.back().kind.substr(1)) open.pop_back();
        return true;
      }
      // The unknown blocks are dropped with one warning and no record, and the line then goes
      // through the ordinary tests below.
      Lose(line);
      while (!open.empty() && open.back().kind.starts_with("?")) open.pop_back();
    }
    if (key == "CROSS-SECTION") {
      // A section may stand in its own group or with nothing open. Otherwise the open blocks are
      // closed first, down to the group if it is the outermost frame, so a section that missed its
      // END is still handed before the next begins.
      if (!open.empty() && open.back().kind != "BEGINCROSS-SECTIONS") {
        if (!Recover(line, open.front().kind == "BEGINCROSS-SECTIONS" ? 1 : 0)) return false;
      }
      Open("CROSS-SECTION", line, kw);
      return true;
    }
    if (key.size() > 5 && key.starts_with("BEGIN")) {
      const std::string name = key.substr(5);
      bool known = kGroups.count(name) != 0;
      // A spatial extent counts as known directly inside the header alone; elsewhere it is treated
      // like any unknown block.
      if (name == "SPATIALEXTENT" && (open.empty() || open.back().kind != "BEGINHEADER"))
        known = false;
      if (!known) {
        ++result.unknownBlocks;
        // Within a section the unknown BEGIN is counted but gets no frame, so the section's own
        // keywords after it are still read.
        if (!InSection()) open.push_back({"?" + name, line, {}});
        return true;
      }
      // Groups do not nest, apart from the spatial extent in the header. An open section refuses
      // the new group with a warning; whatever else is open is closed to make room for it.
      if (!open.empty() && name != "SPATIALEXTENT") {
        if (open.back().kind == "CROSS-SECTION") {
          Lose(line);
          list = "skip";
          return true;
        }
        if (!Recover(line, 0)) return false;
      }
      Open(key, line, kw);
      return true;
    }
    if (key.size() > 3 && key.starts_with("END") && key != "ENDPOINT" &&
        kGroups.count(key.substr(3))) {
      // The END of a group that recovery has already closed ends up here and passes without a
      // warning.
      if (open.empty()) return true;
      const std::string group = "BEGIN" + key.substr(3);
      // A storage area has no END of its own, so the end of its group closes it as a matter of
      // course; the group itself is closed by the call at the end of this branch.
      if (open.back().kind == "SAID" && group == "BEGINSTORAGEAREAS") {
        Close(line);
      } else if (open.back().kind != group) {
        // Finds the group below the blocks that missed their END. With STREAMNETWORK and REACH
        // open, `at` goes from 2 to 1, Recover closes the reach, and the group closes after it. At
        // 0 the group is not open.
        std::size_t at = open.size();
        while (at != 0 && open[at - 1].kind != group) --at;
        if (open.back().kind == "CROSS-SECTION" || at == 0) {
          Lose(line);
          list = "skip";
          return true;
        }
        if (!Recover(line, at)) return false;
      }
      return Close(line);
    }
    if (open.empty()) {
      list = "skip";
      return true;
    }
    const Frame& top = open.back();
    if (key == "END") {
      // A bare END closes record blocks, not groups, and a storage area also stays open across it.
      if (IsGroup(top) || top.kind == "SAID") return true;
      return Close(line);
    }
    if (top.kind == "CROSS-SECTION") return BlockKeyword(kw, line);
    if (!IsGroup(top)) {
      // The frame below the block is its group, which decides whether this keyword opens a
      // neighbouring block.
      const std::string group =
          open.size() >= 2 ? open[open.size() - 2].kind : "BEGINCROSS-SECTIONS";
      const auto openers = kOpeners.find(group.substr(5));
      if (openers != kOpeners.end() && openers->second.count(key)) {
        // The next storage area is the normal end of the one before, hence no warning here.
        if (top.kind == "SAID" && key == "SAID") {
          Close(line);
          Open("SAID", line, kw);
          return true;
        }
        // The block lost its END:: taken as ended, and the line read again in its group.
        if (!Recover(line, open.size() - 1)) return false;
        // The innermost frame is now the group, so the second pass takes the keyword as an opener
        // and goes no deeper.
        return Line(kw, line);
      }
      return BlockKeyword(kw, line);
    }
    if (top.kind == "BEGINHEADER" || top.kind == "BEGINSPATIALEXTENT") {
      // The names come from the lines that follow; a value on the keyword line itself is not read.
      if (key == "PROFILENAMES" && top.kind == "BEGINHEADER") {
        list = "names";
        profileKeyword = std::string(kw.written);
        return true;
      }
      // Entries of the spatial extent land in the header's record too, since that group has no
      // record of its own.
      records.header.entries.push_back({std::string(kw.written), Utf8(kw.value)});
      list = "skip";
      return true;
    }
    const auto openers = kOpeners.find(top.kind.substr(5));
    if (openers != kOpeners.end() && openers->second.count(key)) {
      if (key == "ENDPOINT") {
        ValuesModel v;
        // Values are x, y, z and a whole id, the last two optional. "100, 200, , 7" leaves z unset
        // and gives id 7, while "100, 200, 7" takes 7 as z.
        if (!ReadValues(kw.value, {2, 4, true}, v)) return Lose(line);
        records.endPoint =
            EndPointRecord{line, *v.numbers[0], *v.numbers[1], v.numbers[2], v.wholes[3]};
        // The end point is complete on its one line, so it is handed without ever having a frame.
        Hand(RecordKind::EndPoint);
        return true;
      }
      const bool structure =
          key == "BRIDGE/CULVERT" || key == "INLINESTRUCTURE" || key == "LATERALSTRUCTURE";
      Open(structure ? "STRUCTURE" : key, line, kw);
      return true;
    }
    list = "skip";
    return true;
  }
};

// Hexadecimal notation is exact, so two doubles that differ in the last bit, or zeros that differ
// in sign, give different texts.
std::string Hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// A dash stands for an unset value, so it cannot be mistaken for a zero.
std::string Hex(const std::optional<double>& value) { return value ? Hex(*value) : "-"; }

std::string Whole(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

// Takes the points from `first` up to but not including `last`, and stops at the end of the list
// if `last` lies beyond it.
std::string Plan(const std::vector<PlanPoint>& points, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i < last && i < points.size(); ++i)
    out += " (" + Hex(points[i].x) + " " + Hex(points[i].y) + ")";
  return out;
}

std::string Plan(const std::vector<PlanPoint>& points) { return Plan(points, 0, points.size()); }

std::string Ground(const std::vector<GroundPoint>& points) {
  std::string out;
  for (const GroundPoint& p : points)
    out += " (" + Hex(p.x) + " " + Hex(p.y) + " " + Hex(p.z) + ")";
  return out;
}

std::string Pairs(const std::vector<NumberPair>& pairs) {
  std::string out;
  for (const NumberPair& p : pairs) out += " [" + p.first + " " + p.second + "]";
  return out;
}

}  // namespace

// Writes out one slot of the records as text, chosen by `kind`; the other slots are not looked at.
// The texts hold the line of the block's opening, so equal blocks at different places stay
// distinct.
std::string DescribeRecord(RecordKind kind, const ExportRecords& r) {
  switch (kind) {
    case RecordKind::Header: {
      std::string out = "header@" + std::to_string(r.header.line);
      for (const HeaderEntry& e : r.header.entries) out += " [" + e.keyword + "=" + e.value + "]";
      out += " profiles";
      for (const std::string& name : r.header.profileNames) out += " [" + name + "]";
      return out;
    }
    case RecordKind::EndPoint:
      return "endpoint@" + std::to_string(r.endPoint.line) + " " + Hex(r.endPoint.x) + " " +
             Hex(r.endPoint.y) + " " + Hex(r.endPoint.z) + " " + Whole(r.endPoint.id);
    case RecordKind::Reach: {
      std::string out = "reach@" + std::to_string(r.reach.line) + " [" + r.reach.river + "][" +
                        r.reach.reach + "] " + Whole(r.reach.fromPoint) + " " +
                        Whole(r.reach.toPoint);
      for (const CenterlineVertex& v : r.reach.centerline)
        out += " (" + Hex(v.x) + " " + Hex(v.y) + " " + Hex(v.z) + " " + Hex(v.m) + ")";
      return out;
    }
    case RecordKind::CrossSection: {
      // A dash right after "cut" or "ground" means the keyword never came; the word alone means
      // that it came but kept no points.
      const CrossSectionRecord& s = r.section;
      std::string out = "section@" + std::to_string(s.line) + " [" + s.river + "][" + s.reach +
                        "][" + s.station + "]" + (s.interpolated ? "*" : "") + " [" + s.nodeName +
                        "] " + Hex(s.bankLeft) + " " + Hex(s.bankRight) + " " + Hex(s.lengthLeft) +
                        " " + Hex(s.lengthChannel) + " " + Hex(s.lengthRight) + " n" +
                        Pairs(s.nValues) + " cut" + (s.hasCutLine ? "" : "-") + Plan(s.cutLine) +
                        " ground" + (s.hasSurfaceLine ? "" : "-") + Ground(s.groundPoints) + " wse";
      for (const auto& e : s.waterElevations) out += " " + Hex(e);
      out += " extents";
      // A lost extent is written in its place, so the ones after it keep their order and count.
      for (const ExtentLine& e : s.waterSurfaceExtents)
        out += e.lost ? std::string(" (lost)")
                      : " (" + Hex(e.xLeft) + " " + Hex(e.yLeft) + " " + Hex(e.xRight) + " " +
                            Hex(e.yRight) + ")";
      return out;
    }
    case RecordKind::FloodExtent: {
      std::string out =
          "flood@" + std::to_string(r.floodExtent.line) + " [" + r.floodExtent.profile + "]" +
          (r.floodExtent.lost ? " lost" : "");
      // Each polygon runs from the end of the one before to its own end: ends of 4 and 7 give
      // vertices 0 to 3 and 4 to 6. A polygon without vertices still shows its word.
      std::size_t first = 0;
      for (const std::size_t end : r.floodExtent.polygonEnds) {
        out += " polygon" + Plan(r.floodExtent.vertices, first, end);
        first = end;
      }
      return out;
    }
    case RecordKind::StorageArea:
      return "storage@" + std::to_string(r.storageArea.line) + " [" + r.storageArea.id + "]" +
             Plan(r.storageArea.polygon) + (r.storageArea.polygonLost ? " lost" : "") + " ev" +
             (r.storageArea.hasElevationVolume ? Pairs(r.storageArea.elevationVolume) : "-");
    case RecordKind::IneffectiveArea:
    case RecordKind::BlockedObstruction:
      // Both kinds share one slot, so `kind` is what puts the right word in front.
      return std::string(kind == RecordKind::IneffectiveArea ? "ineffective@" : "blocked@") +
             std::to_string(r.area.line) + " [" + r.area.id + "]" + Plan(r.area.polygon) +
             (r.area.polygonLost ? " lost" : "");
    case RecordKind::Levee: {
      std::string out = "levee@" + std::to_string(r.levee.line) + " [" + r.levee.id + "]";
      for (const LeveeVertex& v : r.levee.vertices)
        out += " (" + Hex(v.x) + " " + Hex(v.y) + " " + Hex(v.z) + ")";
      return out;
    }
    case RecordKind::Structure: {
      const StructureRecord& s = r.structure;
      // The kind is written as the enumerator's number, so reordering StructureKind changes these
      // texts.
      return "structure@" + std::to_string(s.line) + " " +
             std::to_string(static_cast<int>(s.kind)) + " [" + s.river + "][" + s.reach + "][" +
             s.station + "][" + s.nodeName + "] " + Hex(s.usDistance) + " " + Hex(s.topWidth) +
             " cut" + Plan(s.cutLine) + " surface" + Ground(s.surfaceLine);
    }
  }
  return "?";
}

namespace {

// The key of a keyword line as its part in the sections' structure makes it: the part names it;
// a keyword of that structure without its part (CROSS-SECTION anywhere, the others inside a
// section) is one no block knows.
std::string KeyByPart(const Model& model, const std::string& key, SectionPart part) {
  // The part wins over the spelling for these six. Any other part leaves the key to the test
  // below.
  switch (part) {
    case SectionPart::Opens: return "CROSS-SECTION";
    case SectionPart::River: return "STREAMID";
    case SectionPart::Reach: return "REACHID";
    case SectionPart::Station: return "STATION";
    case SectionPart::SurfaceOpens: return "SURFACELINE";
    case SectionPart::Ends: return "END";
    default: break;
  }
  static const std::set<std::string> kStructure = {"END", "STREAMID", "REACHID", "STATION",
                                                   "SURFACELINE"};
  // KeywordOf drops bytes up to 32, so no keyword can spell this key itself and it matches no
  // table. Inside a section such a line is thereby passed over, and an END without its part does
  // not close the section.
  if (key == "CROSS-SECTION" || (model.InSection() && kStructure.count(key))) return "\x01";
  return key;
}

}  // namespace

// Runs the model over the lines; `parts` has one entry per line and decides how many are read, so
// `lines` must be at least as long.
BlocksModel ModelExportBlocks(const std::vector<std::string_view>& lines,
                              const std::vector<SectionPart>& parts, bool ended) {
  Model model;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::uint64_t number = index + 1;
    std::string_view line = lines[index];
    // A byte order mark is taken off first, so that a "#" after it is still seen. Such a first
    // line is passed over but keeps its number.
    if (number == 1) {
      if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
      if (line.starts_with("#")) continue;
    }
    // Blank lines neither end a list nor count as items of it.
    if (Trim(line).empty()) continue;
    std::optional<Keyword> keyword = KeywordOf(line);
    if (keyword) {
      // The key has to be settled before Line sees it, as it depends on whether a section is open
      // at this moment.
      keyword->key = KeyByPart(model, keyword->key, parts[index]);
      model.Line(*keyword, number);
    } else if (!model.list.empty() && model.list != "skip") {
      // Ordinary lines outside a list, or in one being skipped, are dropped without a warning.
      model.Item(line, number);
    }
  }
  // Without the end of the text, blocks still open are left alone: no record, no warning, and
  // `finished` is not set here.
  if (!ended) return model.result;
  bool section = false;
  for (const Frame& frame : model.open) section = section || frame.kind == "CROSS-SECTION";
  // A section still open at the end means the export is not finished, and then nothing that is
  // open is handed over.
  model.result.finished = !section;
  // Other open blocks are taken as ended, with one warning at the last line, and their records are
  // handed.
  if (!section && !model.open.empty()) model.Recover(lines.size(), 0);
  return model.result;
}

}  // namespace veltra::fuzz
