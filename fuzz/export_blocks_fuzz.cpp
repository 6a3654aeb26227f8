// The whole-export reader on random text and mutations of whole exports: the bytes are cut into
// lines as the program cuts them (at LF, a CR before the LF dropped); each line goes first
// through the tables' reading (keyword_export.h, a longer line condensed and cut as the keyword
// reader does, a ground point read as the table pass reads it), which gives it its part in the
// sections' structure and ends the lines at its first fault, as the one reader of the export
// does; then to TakeBlockLine with that part, in a buffer of exactly its size (so the address
// sanitizer sees any read past it), and FinishExportBlocks ends the data where the tables'
// reading found no fault before its end. Checked against the model of export_blocks_model.h,
// which calls none of the reader's code:
// - the records, in order, every value to the bit and every text to the byte;
// - no line refused, and whether the reading finishes (no cross-section open at the end);
// - the count of blocks of unknown kinds;
// - the warnings (values outside the ground points that cannot be read), each at its line;
// - every text handed over is well-formed UTF-8 (the descriptions hold every text);
// - a sink that refuses its k-th record (one input in eight) stops the reading there: the records
//   handed over are the model's first k, and no fault is reported.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/condensed_line.h"
#include "export/export_blocks.h"
#include "export/keyword_export.h"
#include "export/surface_point.h"
#include "export_blocks_model.h"
#include "fuzz_support.h"

namespace veltra::fuzz {
namespace {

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

struct Collected {
  std::vector<std::string> records;
  std::size_t refuseAt = 0;  // 0: take every record
};

bool Collect(void* context, RecordKind kind, ExportRecords& records) {
  auto& collected = *static_cast<Collected*>(context);
  collected.records.push_back(DescribeRecord(kind, records));
  return collected.records.size() != collected.refuseAt;
}

bool ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (b >= 0x80 && b < 0xC2) return false;
    if (b > 0xF4 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The parts of the lines in the sections' structure as the tables' reading gives them, up to its
// first fault; `ended` when it found none before the end of the data.
std::vector<SectionPart> TablesParts(const std::vector<std::string_view>& lines, bool& ended) {
  std::vector<SectionPart> parts;
  KeywordExport tables;
  CondensedLine condensed;
  for (std::uint64_t n = 1; n <= lines.size(); ++n) {
    const std::string_view line = lines[n - 1];
    ExportLineRole role;
    if (line.size() <= kMaxExportLine) {
      role = TakeExportLine(tables, line, n);
    } else {
      StartCondensedLine(condensed);
      AddLinePiece(condensed, line);
      const std::string_view text = FinishCondensedLine(condensed);
      role = condensed.cut ? TakeCutExportLine(tables, text, n) : TakeExportLine(tables, text, n);
    }
    if (role == ExportLineRole::Failed) break;
    if (role == ExportLineRole::SurfacePoint && ParseSurfacePoint(line).status != RealStatus::Ok)
      break;
    parts.push_back(role == ExportLineRole::SurfacePoint ? SectionPart::SurfacePoint
                                                         : tables.lastPart);
  }
  ended = parts.size() == lines.size();
  return parts;
}

void Check(std::string_view data) {
  const std::vector<std::string_view> lines = ProgramLines(data);
  bool ended = false;
  const std::vector<SectionPart> parts = TablesParts(lines, ended);
  const BlocksModel model = ModelExportBlocks(lines, parts, ended);

  Collected collected;
  // One input in eight: a sink that refuses one of the model's records.
  if (!model.records.empty() && data.size() % 8 == 7)
    collected.refuseAt = 1 + data.size() / 8 % model.records.size();
  ExportBlocks state;
  state.sink = {Collect, &collected};
  std::uint64_t refusedAt = 0;
  for (std::uint64_t n = 1; n <= parts.size(); ++n) {
    const std::string_view line = lines[n - 1];
    std::unique_ptr<char[]> own(new char[line.size() + 1]);
    std::copy(line.begin(), line.end(), own.get());
    const bool goesOn =
        TakeBlockLine(state, std::string_view(own.get(), line.size()), parts[n - 1], n);
    if (refusedAt != 0) {
      FUZZ_CHECK(!goesOn, "line %llu taken after line %llu was refused",
                 static_cast<unsigned long long>(n), static_cast<unsigned long long>(refusedAt));
    } else if (!goesOn) {
      refusedAt = n;
    }
  }
  const bool finished = ended && FinishExportBlocks(state, lines.size());

  if (collected.refuseAt != 0) {
    FUZZ_CHECK(state.stopped && !finished, "the refusal of record %zu: stopped %d",
               collected.refuseAt, state.stopped);
    FUZZ_CHECK(collected.records.size() == collected.refuseAt,
               "%zu records after the refusal of record %zu", collected.records.size(),
               collected.refuseAt);
  } else {
    FUZZ_CHECK(refusedAt == 0, "line %llu refused", static_cast<unsigned long long>(refusedAt));
    FUZZ_CHECK(finished == model.finished, "FinishExportBlocks gave %d, the model %d", finished,
               model.finished);
    FUZZ_CHECK(collected.records.size() == model.records.size(), "%zu records, the model %zu",
               collected.records.size(), model.records.size());
    FUZZ_CHECK(state.warningCount == model.warningLines.size(), "%llu warnings, the model %zu",
               static_cast<unsigned long long>(state.warningCount), model.warningLines.size());
    for (std::size_t i = 0; i < state.warnings.size() && i < model.warningLines.size(); ++i) {
      FUZZ_CHECK(state.warnings[i].line == model.warningLines[i],
                 "warning %zu at line %llu, the model's at %llu: %s", i,
                 static_cast<unsigned long long>(state.warnings[i].line),
                 static_cast<unsigned long long>(model.warningLines[i]),
                 Printable(state.warnings[i].message).c_str());
    }
    FUZZ_CHECK(state.unknownBlocks == model.unknownBlocks, "%llu unknown blocks, the model %llu",
               static_cast<unsigned long long>(state.unknownBlocks),
               static_cast<unsigned long long>(model.unknownBlocks));
  }
  for (std::size_t i = 0; i < collected.records.size() && i < model.records.size(); ++i) {
    FUZZ_CHECK(collected.records[i] == model.records[i], "record %zu:\n  got   %s\n  model %s", i,
               Printable(collected.records[i]).c_str(), Printable(model.records[i]).c_str());
    FUZZ_CHECK(ValidUtf8(collected.records[i]), "record %zu not UTF-8: %s", i,
               Printable(collected.records[i]).c_str());
  }
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veltra::fuzz::Check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
