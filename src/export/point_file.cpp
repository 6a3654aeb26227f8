#include "export/point_file.h"

#include <algorithm>
#include <cstring>

#include "export/remove_commas.h"
#include "number/read_real.h"

namespace veltra {

void WriteMarkerLine(WriteChannel& out, std::int64_t sectionNumber) {
  WriteChar(out, kPointFileMarker);
  WriteInteger(out, sectionNumber, kMarkerNumberWidth);
  EndLine(out);
}

namespace {

// Room for a copy without commas of `length` bytes.
constexpr std::size_t CopyBound(std::size_t length) { return length + kRemoveCommasSlack; }

// A part of a line copied without its commas, put together in place.
void WriteWithoutCommas(WriteChannel& out, std::string_view text) {
  constexpr std::size_t kPiece = kMaxReserve - kRemoveCommasSlack;
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kPiece);
    char scratch[kMaxReserve];
    char* const copy = PlaceText(out, CopyBound(piece.size()), scratch);
    PlacedText(out, copy, RemoveCommas(piece.data(), piece.data() + piece.size(), copy),
               scratch);
    text.remove_prefix(piece.size());
  }
}

}  // namespace

void WritePointLine(WriteChannel& out, std::string_view blockLine) {
  const std::string_view head = blockLine.substr(0, kPointHeadLength);
  const std::string_view rest = blockLine.substr(head.size());
  if (CopyBound(blockLine.size()) <= kMaxReserve) [[likely]] {
    // The whole line in one go, straight into the buffer: block lines are nearly all the
    // export holds.
    char scratch[kMaxReserve];
    char* const copy = PlaceText(out, CopyBound(blockLine.size()), scratch);
    std::memcpy(copy, head.data(), head.size());
    PlacedText(out, copy, RemoveCommas(rest.data(), rest.data() + rest.size(),
                                            copy + head.size()),
               scratch);
  } else {
    WriteText(out, head);
    WriteWithoutCommas(out, rest);
  }
  EndLine(out);
}

void CopyPointLine(ReadChannel& in, WriteChannel& out, std::string_view head) {
  // A line of any length goes through in pieces, in constant memory.
  constexpr std::size_t kPieceSize = 512;
  WriteText(out, head);
  char piece[kPieceSize];
  std::size_t length;
  do {
    length = ReadFieldChars(in, piece, kPieceSize);
    WriteWithoutCommas(out, std::string_view(piece, length));
  } while (length == kPieceSize);
  SkipLine(in);
  EndLine(out);
}

void TakeMarkerLabel(std::string_view markerLine, PointFileLabel& label) {
  SetText(label, markerLine.substr(1));
}

namespace {

void AddNumber(PointNumbers& numbers, std::string_view token) {
  const RealParse parsed = ParseReal(token.data(), token.data() + token.size());
  numbers.XYZ[numbers.count++] = parsed.status == RealStatus::Ok ? parsed.value : 0;
  if (numbers.status == RealStatus::Ok) numbers.status = parsed.status;
}

void CheckCount(PointNumbers& numbers) {
  if (numbers.count > 0 && numbers.count < 3 && numbers.status == RealStatus::Ok)
    numbers.status = RealStatus::Invalid;
}

}  // namespace

PointNumbers ParsePointLine(std::string_view line) {
  // Such a line holds no line end and no Ctrl-Z: every byte up to code 32 separates tokens.
  PointNumbers numbers{{0, 0, 0}, 0, RealStatus::Ok};
  const char* p = line.data();
  const char* const end = p + line.size();
  while (numbers.count < 3) {
    const std::string_view token = TakeTokenOf(p, end, kRealTokenLength);
    if (token.empty()) break;
    AddNumber(numbers, token);
  }
  CheckCount(numbers);
  return numbers;
}

bool ReadPointFileLine(ReadChannel& in, PointFileLabel& label, PointNumbers& numbers) {
  if (PeekByte(in) == kPointFileMarker) {
    SkipByte(in);
    ReadField(in, label);
    SkipLine(in);
    return true;
  }
  numbers = PointNumbers{{0, 0, 0}, 0, RealStatus::Ok};
  while (numbers.count < 3 && ReadReal(in, numbers.XYZ[numbers.count])) ++numbers.count;
  SkipLine(in);
  if (numbers.count > 0 && numbers.count < 3) RecordInvalidNumber(ChannelFailure(in));
  return false;
}

}  // namespace veltra
