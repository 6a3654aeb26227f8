/*
 * Builds the workbook in a private folder and then streams its finished bytes into the caller's
 * channel. The calls run Create, DeclareSheet, AddRow, then Finish or Abandon. They share the
 * workbook's status: once it has failed, rows are ignored and nothing is copied out, yet Finish
 * and Abandon still free the library's workbook and remove the files. Each declared sheet is
 * filled as a chain of parts, where OpenPart writes the header and ClosePart sets what depends on
 * all the part's rows. Cell text passes through AppendCellText on its way to the library.
 */
#include "workbook/workbook.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "number/shortest_double.h"
#include "textio/path_text.h"
#include "textio/utf8_text.h"

#include <xlsxwriter.h>

// libxlsxwriter, built with USE_DTOA_LIBRARY (cmake/xlsxwriter.cmake), writes every number cell
// through this one function instead of printf: here it is the shortest form that reads back as
// the same double, the digits the points table has. `buffer` holds 32 bytes; no locale.
extern "C" void emyg_dtoa(double value, char* buffer) {
  char text[veltra::kShortestDoubleBound];
  const std::size_t length = veltra::WriteShortestDouble(value, text);
  // At most 24 bytes ("-2.2250738585072014e-308"), and the NUL.
  const std::size_t kept = std::min<std::size_t>(length, LXW_ATTR_32 - 1);
  std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
}

namespace veltra::workbook {

namespace {

// Columns from 8 characters (Excel's own) to 60, two more than the widest value for the filter's
// button.
constexpr std::size_t kNarrowest = 8;
constexpr std::size_t kWidest = 60;
// Excel's limit on a cell's text, in characters.
constexpr std::size_t kCellTextLimit = 32767;

// A failure that did not come from the system gets the condition Other, so a failed status never
// carries None.
Status FailureStatus(std::string message, platform::SystemError system = {}) {
  if (system.condition == platform::Condition::None) system.condition = platform::Condition::Other;
  return {true, std::move(message), system};
}

Status LibraryFailure(const char* what, lxw_error error) {
  return FailureStatus(std::string("libxlsxwriter: ") + what + ": " + lxw_strerror(error));
}

// Each string is emptied once its item has been dealt with, so a second call does nothing; Abandon
// after Finish relies on this. The file goes before the folder that holds it.
void RemoveFiles(Workbook& workbook) {
  if (!workbook.path.empty()) {
    platform::RemoveFile(workbook.path);
    platform::HoldInterrupts();
    platform::KeepOnInterrupt(workbook.removal);
    platform::ReleaseInterrupts();
    workbook.path.clear();
  }
  if (!workbook.folder.empty()) {
    platform::RemoveFolder(workbook.folder);
    workbook.folder.clear();
  }
}

// Part 1 keeps the plain name and later ones get their number: "ground_points", then
// "ground_points_2".
std::string PartName(const Sheet& sheet, std::uint32_t part) {
  return part <= 1 ? sheet.name : sheet.name + "_" + std::to_string(part);
}

// The column widths, the frozen header and the filter of the part being finished.
void ClosePart(Workbook& workbook, Sheet& sheet) {
  // Null once the part is closed or when it could not be opened, so Finish can call this for every
  // sheet.
  if (sheet.current == nullptr) return;
  for (std::size_t column = 0; column < sheet.columns.size(); ++column) {
    // Two characters are added for the filter's button before the bounds apply: a widest value of
    // 3 gives 8, 20 gives 22 and 70 gives 60.
    const double width =
        static_cast<double>(std::clamp(sheet.widths[column] + 2, kNarrowest, kWidest));
    worksheet_set_column(sheet.current, static_cast<lxw_col_t>(column),
                         static_cast<lxw_col_t>(column), width, nullptr);
  }
  worksheet_freeze_panes(sheet.current, 1, 0);
  // The range starts at the header, row 0. rowInPart is the next free row, so with three rows
  // under the header it is 4 and the last row is 3. The last column's number needs a sheet with at
  // least one column.
  const lxw_error error =
      worksheet_autofilter(sheet.current, 0, 0, sheet.rowInPart - 1,
                           static_cast<lxw_col_t>(sheet.columns.size() - 1));
  if (error != LXW_NO_ERROR && !workbook.status.failed)
    workbook.status = LibraryFailure("the filter", error);
  sheet.current = nullptr;
}

// Makes the next part current and restarts its row count and widths. When the library refuses the
// sheet, current stays null and the status fails, so callers must check the status before writing.
void OpenPart(Workbook& workbook, Sheet& sheet) {
  ++sheet.parts;
  const std::string name = PartName(sheet, sheet.parts);
  sheet.current = workbook_add_worksheet(workbook.book, name.c_str());
  if (sheet.current == nullptr) {
    workbook.status = FailureStatus("libxlsxwriter cannot add the sheet " + name);
    return;
  }
  sheet.rowInPart = 0;
  sheet.widths.assign(sheet.columns.size(), 0);
  for (std::size_t column = 0; column < sheet.columns.size(); ++column) {
    workbook.scratch.clear();
    workbook_detail::AppendCellText(workbook.scratch, sheet.columns[column]);
    worksheet_write_string(sheet.current, 0, static_cast<lxw_col_t>(column),
                           workbook.scratch.c_str(), workbook.header);
    sheet.widths[column] = workbook_detail::DisplayWidth(sheet.columns[column]);
  }
  // The header took row 0; constant-memory mode takes rows in ascending order only, so it had to
  // be written before any data.
  sheet.rowInPart = 1;
}

}  // namespace

Status Create(Workbook& workbook, const CreateOptions& options) {
  if (const platform::SystemError error = platform::CreatePrivateFolder(workbook.folder))
    return workbook.status = FailureStatus("cannot make its private folder in the system's temporary folder", error);
  workbook.path = workbook.folder + platform::kPathSeparator + "workbook.xlsx";
  // Registered before the library is given the path, so an interrupt during the writing finds the
  // file already listed for removal.
  platform::HoldInterrupts();
  platform::RemoveOnInterrupt(workbook.removal, workbook.path);
  platform::ReleaseInterrupts();
  lxw_workbook_options libraryOptions{};
  libraryOptions.constant_memory = LXW_TRUE;
  libraryOptions.tmpdir = workbook.folder.data();
  libraryOptions.use_zip64 = LXW_FALSE;
  workbook.book = workbook_new_opt(workbook.path.c_str(), &libraryOptions);
  if (workbook.book == nullptr) {
    RemoveFiles(workbook);
    return workbook.status = FailureStatus("libxlsxwriter cannot start it in its private folder");
  }
  workbook.header = workbook_add_format(workbook.book);
  format_set_bold(workbook.header);
  if (options.created != 0) {
    lxw_doc_properties properties{};
    properties.created = static_cast<time_t>(options.created);
    workbook_set_properties(workbook.book, &properties);
  }
  return workbook.status;
}

// The sheet is stored even after a failure, so the number returned is valid for AddRow and
// PartNames. Callers hold a number because a later push_back may move the sheets in memory.
int DeclareSheet(Workbook& workbook, std::string_view name, std::vector<std::string> columns) {
  Sheet sheet;
  sheet.name = std::string(name);
  sheet.columns = std::move(columns);
  workbook.sheets.push_back(std::move(sheet));
  if (!workbook.status.failed) OpenPart(workbook, workbook.sheets.back());
  return static_cast<int>(workbook.sheets.size() - 1);
}

void AddRow(Workbook& workbook, int sheetNumber, std::span<const Cell> cells) {
  if (workbook.status.failed) return;
  Sheet& sheet = workbook.sheets[static_cast<std::size_t>(sheetNumber)];
  // With sheetRows at 3, a part takes the header and two rows; the third row finds rowInPart at 3
  // and lands in row 1 of a new part.
  if (sheet.rowInPart >= workbook.sheetRows) {
    ClosePart(workbook, sheet);
    OpenPart(workbook, sheet);
    if (workbook.status.failed) return;
  }
  const lxw_row_t row = sheet.rowInPart;
  // Cells beyond the declared columns are dropped, which also keeps the index into widths in
  // range.
  const std::size_t count = std::min(cells.size(), sheet.columns.size());
  char number[kShortestDoubleBound];
  for (std::size_t column = 0; column < count; ++column) {
    const Cell& cell = cells[column];
    const auto col = static_cast<lxw_col_t>(column);
    lxw_error error = LXW_NO_ERROR;
    std::size_t width = 0;
    if (cell.kind == CellKind::Number && std::isfinite(cell.number)) {
      error = worksheet_write_number(sheet.current, row, col, cell.number, nullptr);
      // The same function formats the number for the file, so this length is that of the digits
      // stored there.
      width = WriteShortestDouble(cell.number, number);
    } else if (cell.kind == CellKind::Text) {
      workbook.scratch.clear();
      workbook_detail::AppendCellText(workbook.scratch, cell.text);
      error = worksheet_write_string(sheet.current, row, col, workbook.scratch.c_str(), nullptr);
      // Measured before escaping: a control character counts as one, not as the seven characters
      // of its escaped form.
      width = workbook_detail::DisplayWidth(cell.text);
    }
    // The row is not counted, and the failed status makes later calls return at once.
    if (error != LXW_NO_ERROR) {
      workbook.status = LibraryFailure("a cell", error);
      return;
    }
    sheet.widths[column] = std::max(sheet.widths[column], width);
  }
  ++sheet.rowInPart;
  ++sheet.rows;
}

// Lists the parts opened so far, so the list is complete only after the sheet's last row.
std::vector<std::string> PartNames(const Workbook& workbook, int sheetNumber) {
  const Sheet& sheet = workbook.sheets[static_cast<std::size_t>(sheetNumber)];
  std::vector<std::string> names;
  for (std::uint32_t part = 1; part <= sheet.parts; ++part) names.push_back(PartName(sheet, part));
  return names;
}

Status Finish(Workbook& workbook, WriteChannel& out) {
  if (workbook.book != nullptr) {
    // Parts are closed first, because their widths and filters must be set before workbook_close
    // writes the sheets and frees them.
    for (Sheet& sheet : workbook.sheets) ClosePart(workbook, sheet);
    const lxw_error error = workbook_close(workbook.book);  // frees the workbook too
    workbook.book = nullptr;
    if (error != LXW_NO_ERROR && !workbook.status.failed)
      workbook.status = LibraryFailure("closing it", error);
  }
  if (!workbook.status.failed) {
    platform::File file;
    if (const platform::SystemError error = platform::OpenForReading(workbook.path, file)) {
      workbook.status = FailureStatus("cannot read it back from its private folder", error);
    } else {
      std::vector<char> buffer(1024 * 1024);
      for (;;) {
        std::size_t got = 0;
        if (const platform::SystemError error =
                platform::Read(file, buffer.data(), buffer.size(), got)) {
          workbook.status = FailureStatus("cannot read it back from its private folder", error);
          break;
        }
        // No bytes and no error means the end of the file.
        if (got == 0) break;
        // A failure to write is recorded by the channel, not in the status returned here. After a
        // read error the bytes already passed on stay in the channel, and only the status tells
        // that the copy is incomplete.
        WriteText(out, std::string_view(buffer.data(), got));
      }
      platform::Close(file);
    }
  }
  RemoveFiles(workbook);
  return workbook.status;
}

void Abandon(Workbook& workbook) {
  if (workbook.book != nullptr) {
    // Freed without being written (which would cost as long as writing it): each sheet's
    // temporary file, which only the writing would close, closed here first.
    lxw_worksheet* sheet = nullptr;
    LXW_FOREACH_WORKSHEET(sheet, workbook.book) {
      if (sheet->optimize_tmpfile != nullptr) std::fclose(sheet->optimize_tmpfile);
      sheet->optimize_tmpfile = nullptr;
      // In constant-memory mode this is the same stream as optimize_tmpfile, so both pointers are
      // cleared once it is closed.
      sheet->file = nullptr;
    }
    // The worksheets that the sheets' current pointers refer to go with it, so no row may be added
    // afterwards.
    lxw_workbook_free(workbook.book);
    workbook.book = nullptr;
  }
  RemoveFiles(workbook);
}

namespace workbook_detail {

void AppendCellText(std::string& out, std::string_view text) {
  // Declared outside the block because text may become a view of it for the rest of the function.
  std::string utf8;
  if (!IsValidUtf8(text)) {
    AppendAsUtf8(utf8, text);
    text = utf8;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Only bytes that start a character are counted, and the loop stops before the first byte of
    // character 32,768, so no character is split.
    if ((byte & 0xC0) != 0x80 && ++characters > kCellTextLimit) break;
    // NUL is among these; escaping it keeps the result whole when it is handed over through
    // c_str().
    const bool control = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    // "_x" with four hexadecimal digits and "_": what a reader takes for an escaped character.
    const bool escapeLike = byte == '_' && i + 6 < text.size() && text[i + 1] == 'x' &&
                            text[i + 6] == '_' &&
                            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                        text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                                        [](char c) {
                                          return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
                                                 (c >= 'a' && c <= 'f');
                                        });
    // Byte 0x01 becomes "_x0001_". The literal text "_x0041_" becomes "_x005F_x0041_": only its
    // first underscore is replaced, so it reads back as typed and not as "A".
    if (control || escapeLike) {
      out += "_x00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      out += '_';
    } else {
      out += static_cast<char>(byte);
    }
  }
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t characters = 0;
  // Bytes 0x80 to 0xBF continue a character and add nothing: "é", stored as C3 A9, counts as one.
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return characters;
}

}  // namespace workbook_detail

}  // namespace veltra::workbook
