// The keyword reader of an export on random text: the bytes are cut into lines as the program
// cuts them (at LF, a CR before the LF dropped), each line goes through TakeExportLine in a
// buffer of exactly its size (so the address sanitizer sees any read past it), then the data
// ends with FinishExport. Every line is also read as a surface point. Checked against models
// written from the text rules here, which call none of the code they check:
// - a fault names a line within the input and says something; it comes at the line where the
//   first Failed is returned (or at the last line, at the end of the data), and every line after
//   it is Failed;
// - a line is a keyword line when, after its blanks (code 32 or below), an ASCII letter and then
//   bytes of code 126 or below but the comma reach a colon; its name is that text in upper case
//   with each run of blanks one blank, trailing blanks left out;
// - a SurfaceOpens line is a SURFACE LINE keyword line whose heading is complete; the lines after
//   it up to the next keyword line are SurfacePoint lines, but the blank ones; no other line is;
// - when the export succeeds, the counters agree with counts of the keyword lines and roles;
// - a UTF-16 byte-order mark at the start or a NUL byte anywhere fails the export;
// - a surface point is good exactly when the line, cut at its commas, has no piece without a
//   word and three words in all, each a number of ModelParseReal; then its values are the
//   model's, every bit; and a line that is not good has a message of the compiler form.
// The same data is then read from a channel by the line reader (KeywordReader), whose roles and
// fault are checked against those of the lines taken one by one:
// - a NUL byte fails the export at its line or before, however long the line;
// - data that starts with a byte-order mark of UTF-16, or the first bytes of a gzip or zip
//   archive or of an ELF executable, fails at line 1;
// - data without NUL, CR and Ctrl-Z bytes whose lines hold at most 4096 bytes gives the same
//   roles, line by line, and the same fault as the lines taken one by one.
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/keyword_export.h"
#include "export/keyword_reader.h"
#include "export/surface_point.h"
#include "fuzz_support.h"
#include "number_models.h"

namespace veltra::fuzz {
namespace {

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// The program's lines: cut at LF, the CR of a CR LF dropped; a last line without LF counts.
std::vector<std::string_view> ProgramLines(std::string_view data) {
  std::vector<std::string_view> lines;
  while (!data.empty()) {
    const std::size_t lf = data.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back(data);
      break;
    }
    std::string_view line = data.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    data.remove_prefix(lf + 1);
  }
  return lines;
}

// The keyword of a line as the text rules define it, in upper case with single blanks.
std::optional<std::string> ModelKeyword(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlankByte(line[i])) ++i;
  if (i == line.size()) return std::nullopt;
  const char first = line[i];
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return std::nullopt;
  const std::size_t colon = line.find(':', i);
  if (colon == std::string_view::npos) return std::nullopt;
  std::string name;
  bool blank = false;
  for (std::size_t k = i; k < colon; ++k) {
    const auto byte = static_cast<unsigned char>(line[k]);
    if (byte > 126 || byte == ',') return std::nullopt;
    if (byte <= 32) {
      blank = true;
      continue;
    }
    if (blank) name += ' ';
    blank = false;
    name += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  }
  return name;
}

bool IsBlankLine(std::string_view line) {
  for (const char c : line) {
    if (!IsBlankByte(c)) return false;
  }
  return true;
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The words of a piece: runs of bytes above code 32.
std::vector<std::string_view> Words(std::string_view piece) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < piece.size()) {
    if (IsBlankByte(piece[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < piece.size() && !IsBlankByte(piece[end])) ++end;
    words.push_back(piece.substr(at, end - at));
    at = end;
  }
  return words;
}

void CheckSurfacePoint(std::string_view line) {
  const PointNumbers got = ParseSurfacePoint(line);
  std::vector<std::string_view> words;
  bool emptyPiece = false;
  std::size_t at = 0;
  const bool hasComma = line.find(',') != std::string_view::npos;
  for (;;) {
    const std::size_t comma = line.find(',', at);
    const std::vector<std::string_view> pieceWords = Words(
        line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (pieceWords.empty() && hasComma) emptyPiece = true;
    words.insert(words.end(), pieceWords.begin(), pieceWords.end());
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  FUZZ_CHECK(got.count == static_cast<int>(words.size()), "line %s: count %d, %zu words",
             Printable(line).c_str(), got.count, words.size());
  bool good = !emptyPiece && words.size() == 3;
  double want[3] = {0, 0, 0};
  for (std::size_t i = 0; good && i < 3; ++i) {
    const RealParse parsed = ModelParseReal(words[i]);
    good = parsed.status == RealStatus::Ok;
    want[i] = parsed.value;
  }
  FUZZ_CHECK((got.status == RealStatus::Ok) == good, "line %s: status %d, the model says %s",
             Printable(line).c_str(), static_cast<int>(got.status), good ? "good" : "bad");
  const std::string message = DescribeBadSurfacePoint(line);
  if (good) {
    for (int i = 0; i < 3; ++i) {
      FUZZ_CHECK(SameBits(got.XYZ[i], want[i]), "line %s: number %d is %a, the model's %a",
                 Printable(line).c_str(), i, got.XYZ[i], want[i]);
    }
    FUZZ_CHECK(message.empty(), "line %s: a message for a good point: %s", Printable(line).c_str(),
               message.c_str());
    return;
  }
  FUZZ_CHECK(!message.empty() && message[0] >= 'a' && message[0] <= 'z' && message.back() != '.',
             "line %s: message %s", Printable(line).c_str(), Printable(message).c_str());
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte >= 32 && byte != 127, "line %s: a control byte in the message %s",
               Printable(line).c_str(), Printable(message).c_str());
  }
}

void Check(std::string_view data) {
  const std::vector<std::string_view> lines = ProgramLines(data);
  const std::uint64_t lineCount = lines.size();
  KeywordExport state;
  std::vector<ExportLineRole> roles;
  std::vector<std::optional<std::string>> keywords;
  std::uint64_t failedAt = 0;  // the first line given Failed
  std::uint64_t firstNul = 0;  // the first line holding a NUL byte
  for (std::uint64_t n = 1; n <= lineCount; ++n) {
    const std::string_view line = lines[n - 1];
    std::unique_ptr<char[]> own(new char[line.size() + 1]);
    std::copy(line.begin(), line.end(), own.get());
    const std::string_view copy(own.get(), line.size());
    const ExportLineRole role = TakeExportLine(state, copy, n);
    roles.push_back(role);
    // The first line is judged without a UTF-8 byte-order mark.
    keywords.push_back(
        ModelKeyword(n == 1 && line.starts_with("\xEF\xBB\xBF") ? line.substr(3) : line));
    if (firstNul == 0 && line.find('\0') != std::string_view::npos) firstNul = n;
    if (failedAt != 0) {
      FUZZ_CHECK(role == ExportLineRole::Failed, "line %llu after the fault at line %llu",
                 static_cast<unsigned long long>(n), static_cast<unsigned long long>(failedAt));
      continue;
    }
    if (role == ExportLineRole::Failed) {
      failedAt = n;
      FUZZ_CHECK(state.failed && state.fault.line == n && !state.fault.message.empty(),
                 "line %llu failed with the fault at line %llu: %s",
                 static_cast<unsigned long long>(n),
                 static_cast<unsigned long long>(state.fault.line), state.fault.message.c_str());
      continue;
    }
    FUZZ_CHECK(!state.failed, "line %llu: a fault, but the role is not Failed",
               static_cast<unsigned long long>(n));
    CheckSurfacePoint(copy);
    if (role == ExportLineRole::SurfaceOpens) {
      FUZZ_CHECK(keywords.back() == "SURFACE LINE", "line %llu %s opens a surface line",
                 static_cast<unsigned long long>(n), Printable(line).c_str());
      for (const auto* field :
           {&state.heading.river, &state.heading.reach, &state.heading.station}) {
        const std::string_view value = field->View();
        FUZZ_CHECK(!value.empty() && !IsBlankByte(value.front()) && !IsBlankByte(value.back()),
                   "line %llu: heading value %s", static_cast<unsigned long long>(n),
                   Printable(value).c_str());
      }
    }
  }
  const bool finished = FinishExport(state, lineCount);
  FUZZ_CHECK(finished == !state.failed, "FinishExport gave %d, failed %d", finished, state.failed);
  if (!finished) {
    FUZZ_CHECK(!state.fault.message.empty(), "a fault without a message");
    FUZZ_CHECK(state.fault.line == (failedAt != 0 ? failedAt : lineCount),
               "fault at line %llu, first Failed at line %llu of %llu",
               static_cast<unsigned long long>(state.fault.line),
               static_cast<unsigned long long>(failedAt),
               static_cast<unsigned long long>(lineCount));
  }
  const bool utf16Mark =
      lineCount > 0 && (lines[0].starts_with("\xFF\xFE") || lines[0].starts_with("\xFE\xFF"));
  if (utf16Mark)
    FUZZ_CHECK(failedAt == 1, "a UTF-16 byte-order mark, the first fault at %llu",
               static_cast<unsigned long long>(failedAt));
  if (firstNul != 0) {
    FUZZ_CHECK(failedAt != 0 && failedAt <= firstNul, "a NUL byte at line %llu, first fault %llu",
               static_cast<unsigned long long>(firstNul),
               static_cast<unsigned long long>(failedAt));
  }

  // Surface lines and their points, from the roles and the model's keyword lines alone.
  std::uint64_t opens = 0;
  std::uint64_t points = 0;
  bool inList = false;
  const std::uint64_t judged = failedAt != 0 ? failedAt - 1 : lineCount;
  for (std::uint64_t i = 0; i < judged; ++i) {
    const ExportLineRole role = roles[i];
    if (keywords[i]) {
      inList = role == ExportLineRole::SurfaceOpens;
      opens += inList;
      FUZZ_CHECK(role == ExportLineRole::PassedOver || inList, "keyword line %llu given %d",
                 static_cast<unsigned long long>(i + 1), static_cast<int>(role));
      continue;
    }
    const bool point = inList && !IsBlankLine(lines[i]);
    points += point;
    FUZZ_CHECK(role == (point ? ExportLineRole::SurfacePoint : ExportLineRole::PassedOver),
               "line %llu %s given %d", static_cast<unsigned long long>(i + 1),
               Printable(lines[i]).c_str(), static_cast<int>(role));
  }
  FUZZ_CHECK(state.surfacePoints == points, "%llu surface points counted, %llu given",
             static_cast<unsigned long long>(state.surfacePoints),
             static_cast<unsigned long long>(points));
  if (!finished) return;

  std::uint64_t sectionLines = 0;
  std::uint64_t surfaceLines = 0;
  std::uint64_t firstSection = 0;
  for (std::uint64_t i = 0; i < lineCount; ++i) {
    if (keywords[i] == "CROSS-SECTION") {
      ++sectionLines;
      if (firstSection == 0) firstSection = i + 1;
    }
    if (keywords[i] == "SURFACE LINE") ++surfaceLines;
  }
  const std::uint64_t sections = state.sectionsWithPoints + state.sectionsWithEmptySurfaceLine +
                                 state.sectionsWithoutSurfaceLine;
  FUZZ_CHECK(sections == sectionLines && state.firstSectionLine == firstSection,
             "%llu sections counted, %llu CROSS-SECTION lines; first at %llu, the model's %llu",
             static_cast<unsigned long long>(sections),
             static_cast<unsigned long long>(sectionLines),
             static_cast<unsigned long long>(state.firstSectionLine),
             static_cast<unsigned long long>(firstSection));
  FUZZ_CHECK(opens == state.sectionsWithPoints + state.sectionsWithEmptySurfaceLine &&
                 surfaceLines == opens + state.structureSurfaceLines &&
                 state.sectionsWithPoints > 0,
             "%llu surface lines, %llu opened: %llu with points, %llu empty, %llu outside",
             static_cast<unsigned long long>(surfaceLines), static_cast<unsigned long long>(opens),
             static_cast<unsigned long long>(state.sectionsWithPoints),
             static_cast<unsigned long long>(state.sectionsWithEmptySurfaceLine),
             static_cast<unsigned long long>(state.structureSurfaceLines));
}

void CheckReader(std::string_view data) {
  const std::vector<std::string_view> lines = ProgramLines(data);
  KeywordExport state;
  std::vector<ExportLineRole> roles;
  std::uint64_t firstNul = 0;
  bool plain = data.find_first_of(std::string_view("\0\r\x1a", 3)) == std::string_view::npos;
  for (std::uint64_t n = 1; n <= lines.size(); ++n) {
    roles.push_back(TakeExportLine(state, lines[n - 1], n));
    if (firstNul == 0 && lines[n - 1].find('\0') != std::string_view::npos) firstNul = n;
    plain &= lines[n - 1].size() <= 4096;
  }
  if (!state.failed) FinishExport(state, lines.size());

  Failure failure;
  ReadChannel in;
  InitReadChannel(in, failure);
  HoldText(in, data);
  KeywordReader reader(in, failure);
  std::vector<ExportLineRole> readerRoles;
  while (PeekExportLine(reader)) readerRoles.push_back(TakePeekedLine(reader));
  const std::uint64_t faultLine = HasFailed(failure) ? failure.line : 0;

  if (firstNul != 0 && data.find('\x1a') == std::string_view::npos) {
    FUZZ_CHECK(faultLine != 0 && faultLine <= firstNul,
               "a NUL byte at line %llu, the reader's fault at %llu",
               static_cast<unsigned long long>(firstNul),
               static_cast<unsigned long long>(faultLine));
  }
  for (const std::string_view start : {"\xFF\xFE", "\xFE\xFF", "\x1F\x8B", "PK\x03\x04",
                                       "\x7F" "ELF"}) {
    if (!data.starts_with(start)) continue;
    FUZZ_CHECK(faultLine == 1 && readerRoles.empty(),
               "data starting with %s: the reader's fault at %llu after %zu lines",
               Printable(start).c_str(), static_cast<unsigned long long>(faultLine),
               readerRoles.size());
    plain = false;
  }
  if (!plain) return;
  FUZZ_CHECK(readerRoles.size() <= roles.size(), "the reader gave %zu lines of %zu",
             readerRoles.size(), roles.size());
  for (std::size_t i = 0; i < readerRoles.size(); ++i) {
    FUZZ_CHECK(readerRoles[i] == roles[i], "line %zu: the reader's role %d, the line's %d", i + 1,
               static_cast<int>(readerRoles[i]), static_cast<int>(roles[i]));
  }
  FUZZ_CHECK(HasFailed(failure) == state.failed &&
                 (!state.failed || (failure.line == state.fault.line &&
                                    failure.message == state.fault.message)),
             "the reader's fault %llu: %s, the lines' %llu: %s",
             static_cast<unsigned long long>(failure.line), failure.message.c_str(),
             static_cast<unsigned long long>(state.fault.line), state.fault.message.c_str());
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  veltra::fuzz::Check(text);
  veltra::fuzz::CheckReader(text);
  return 0;
}
