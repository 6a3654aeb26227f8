// A workbook for Excel (.xlsx), written with libxlsxwriter in its constant-memory mode: each
// sheet's rows go to a temporary file as they are added, so memory stays flat however many rows
// there are. Sheets are declared with their columns and take rows in order; every sheet has its
// header row in bold, frozen, an autofilter over its rows, and columns as wide as their widest
// value (within bounds). Numbers are stored as numbers in the shortest form that reads back as
// the same double; text as UTF-8 (control characters in Excel's _xHHHH_ form); a non-finite
// number or an empty text is an empty cell.
//
// A sheet holds kSheetRows rows, the header's among them: a sheet that gets more continues on a
// sheet of the same name with "_2", "_3", ... after it, each with the header row again.
//
// libxlsxwriter writes its output by name: the workbook is written into a folder of the running
// user's alone that the writer creates (platform::CreatePrivateFolder), its constant-memory
// temporaries there too, and Finish copies its bytes into the caller's channel (the output set's
// temporary), then removes the file and the folder. Nothing else ever has the workbook's name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/platform.h"
#include "textio/system_error.h"
#include "textio/write_channel.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace veltra::workbook {

// The rows of a sheet in Excel, its header's included.
inline constexpr std::uint32_t kSheetRows = 1048576;

// What the writer tells of its work: nothing failed, or what failed.
struct Status {
  bool failed = false;
  // What failed, to follow "cannot write the workbook: " (libxlsxwriter's own text for its
  // failures); the system's condition after it where `system` has a number.
  std::string message;
  platform::SystemError system;  // where the failure is one of the system's
};

enum class CellKind { Empty, Text, Number };
struct Cell {
  CellKind kind = CellKind::Empty;
  double number = 0;
  std::string_view text;
};
inline Cell EmptyCell() { return {}; }
inline Cell NumberCell(double value) { return {CellKind::Number, value, {}}; }
inline Cell TextCell(std::string_view text) {
  return text.empty() ? Cell{} : Cell{CellKind::Text, 0, text};
}

struct SheetPart;  // one sheet of Excel's

struct Sheet {
  std::string name;
  std::vector<std::string> columns;
  std::uint32_t parts = 0;        // sheets of Excel's made for it: name, name_2, ...
  std::uint32_t rowInPart = 0;    // the next row of the current part (0: the header's)
  std::int64_t rows = 0;          // rows added, over every part
  lxw_worksheet* current = nullptr;
  std::vector<std::size_t> widths;  // of the current part, in characters
};

struct Workbook {
  lxw_workbook* book = nullptr;
  lxw_format* header = nullptr;
  std::string folder;  // the private folder; empty once removed
  std::string path;    // the workbook's file in it
  std::vector<Sheet> sheets;
  std::uint32_t sheetRows = kSheetRows;  // a smaller number only in tests
  Status status;
  std::string scratch;
  // The workbook's file, removed should the run be interrupted (the folder stays, empty).
  platform::InterruptRemoval removal;
};

struct CreateOptions {
  std::int64_t created = 0;  // the workbook's creation time, Unix seconds (0: none written)
};

// Makes the private folder and starts the workbook in it.
Status Create(Workbook& workbook, const CreateOptions& options);

// Declares a sheet with its header; the sheet's number. Sheets come in the order declared (a
// continued sheet where it is first needed).
int DeclareSheet(Workbook& workbook, std::string_view name, std::vector<std::string> columns);

// Adds a row to `sheet`, one cell a column (fewer: the rest empty). After a failure, nothing.
void AddRow(Workbook& workbook, int sheet, std::span<const Cell> cells);

// The names of the sheets of Excel's that `sheet` fills: "ground_points", "ground_points_2", ...
std::vector<std::string> PartNames(const Workbook& workbook, int sheet);

// Finishes the workbook and copies it into `out`, which the caller closes; the file and the
// private folder are removed whatever happens.
Status Finish(Workbook& workbook, WriteChannel& out);

// Gives the workbook up: its file and folder removed. Harmless after Finish.
void Abandon(Workbook& workbook);

namespace workbook_detail {

// `text` as a cell's text: valid UTF-8 (else read as Windows-1252), a control character other
// than tab, LF and CR as Excel's _xHHHH_, an underscore that would start such a form as _x005F_,
// at most 32,767 characters (Excel's limit; cut at a character).
void AppendCellText(std::string& out, std::string_view text);

// The width of a value in characters: UTF-8 characters counted, not bytes.
std::size_t DisplayWidth(std::string_view text);

}  // namespace workbook_detail

}  // namespace veltra::workbook
