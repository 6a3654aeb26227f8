#include "export/surface_point.h"

#include <climits>

#include "export/keyword_line.h"
#include "export/quoted_text.h"

namespace veltra {
namespace {

inline const char* SkipBlanks(const char* p, const char* end) {
  while (p != end && IsBlank(*p)) ++p;
  return p;
}

inline const char* FieldEnd(const char* p, const char* end) {
  while (p != end && !IsBlank(*p) && *p != ',') ++p;
  return p;
}

// The places a field or a missing one stands, from the left: what ParseSurfacePoint and
// DescribeBadSurfacePoint both go through. A missing field is an empty view at the comma that
// should have followed it, or at the end of the line after a last comma.
struct FieldCursor {
  const char* p;
  const char* end;
  bool afterComma = false;  // the last separator held a comma
};

// The next field, or a missing one; false at the end of the line.
inline bool NextField(FieldCursor& cursor, std::string_view& field) {
  const char* p = SkipBlanks(cursor.p, cursor.end);
  if (p == cursor.end) {
    if (!cursor.afterComma) return false;
    cursor.afterComma = false;  // the missing field after a last comma, once
    field = std::string_view(p, 0);
    cursor.p = p;
    return true;
  }
  const char* const first = p;
  p = FieldEnd(p, cursor.end);
  field = std::string_view(first, static_cast<std::size_t>(p - first));
  p = SkipBlanks(p, cursor.end);
  cursor.afterComma = p != cursor.end && *p == ',';
  cursor.p = cursor.afterComma ? p + 1 : p;
  return true;
}

inline FieldCursor StartFields(std::string_view line) {
  return {line.data(), line.data() + line.size()};
}

}  // namespace

PointNumbers ParseSurfacePoint(std::string_view line) {
  PointNumbers numbers{{0, 0, 0}, 0, RealStatus::Ok};
  FieldCursor cursor = StartFields(line);
  std::string_view field;
  while (NextField(cursor, field)) {
    if (field.empty()) {
      if (numbers.status == RealStatus::Ok) numbers.status = RealStatus::Invalid;
      continue;
    }
    if (numbers.count < 3) {
      const RealParse parsed = ParseReal(field.data(), field.data() + field.size());
      if (parsed.status == RealStatus::Ok) {
        numbers.XYZ[numbers.count] = parsed.value;
      } else if (numbers.status == RealStatus::Ok) {
        numbers.status = parsed.status;
      }
    }
    if (numbers.count != INT_MAX) ++numbers.count;
  }
  if (numbers.count != 3 && numbers.status == RealStatus::Ok) numbers.status = RealStatus::Invalid;
  return numbers;
}

namespace {


}  // namespace

std::string DescribeBadSurfacePoint(std::string_view line) {
  const std::string quotedLine = QuotedInMessage(TrimBlanks(line));
  FieldCursor cursor = StartFields(line);
  std::string_view field;
  long long count = 0;
  while (NextField(cursor, field)) {
    if (field.empty()) {
      const bool atEnd = field.data() == line.data() + line.size();
      const char* const where = count == 0 ? "before the first"
                                : atEnd    ? "after the last"
                                           : "between two";
      return std::string("expected a number ") + where + " \",\" in " + quotedLine;
    }
    if (count < 3) {
      const RealParse parsed = ParseReal(field.data(), field.data() + field.size());
      if (parsed.status == RealStatus::Invalid)
        return "expected a number, found " + QuotedInMessage(field) + " in " + quotedLine;
      if (parsed.status == RealStatus::Overflow)
        return "number " + QuotedInMessage(field) + " beyond the range of a double in " + quotedLine;
    }
    ++count;
  }
  if (count == 3) return {};
  if (count == 0) return "expected three numbers X, Y, Z, found an empty line";
  return "expected three numbers X, Y, Z, found " + std::to_string(count) + ": " + quotedLine;
}

}  // namespace veltra
