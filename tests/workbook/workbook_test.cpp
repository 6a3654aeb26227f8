// The workbook writer: a cell's text as Excel reads it back, the numbers libxlsxwriter writes
// through the project's shortest form, the private folder (mode 700, gone afterwards, its failure
// told), and a sheet continued past its rows. What the workbook holds, cell by cell, is read by
// pandas and LibreOffice in tests/workbook/xlsx_clients.py.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/posix/system_calls.h"
#include "workbook/workbook.h"

extern "C" void emyg_dtoa(double value, char* buffer);

namespace veltra::workbook {
namespace {

namespace posix = platform::posix_detail;
using testing::ReplacedCall;

TEST(WorkbookCellText, ReadsBackAsWritten) {
  const struct {
    std::string text, cell;
  } cases[] = {
      {"Río Bravo \"Obere\", links", "Río Bravo \"Obere\", links"},
      {"tab\tLF\nCR\r", "tab\tLF\nCR\r"},                       // XML keeps these
      {std::string("a\0b\x01\x1f", 5), "a_x0000_b_x0001__x001F_"},  // XML has no such characters
      {"_x0041_ and _x00e9_", "_x005F_x0041_ and _x005F_x00e9_"},  // not read as A and é
      {"_x004_ _xZZZZ_ _x0041", "_x004_ _xZZZZ_ _x0041"},        // no such form
      {"Z\xfcrich \x96 Sihl", "Zürich – Sihl"},                    // Windows-1252 made UTF-8
  };
  for (const auto& c : cases) {
    std::string out;
    workbook_detail::AppendCellText(out, c.text);
    EXPECT_EQ(out, c.cell) << c.text;
  }
  // Excel's limit is 32,767 characters, cut at a character, not a byte.
  std::string out;
  workbook_detail::AppendCellText(out, std::string(32766, 'a') + "éééé");
  EXPECT_EQ(out, std::string(32766, 'a') + "é");
  EXPECT_EQ(workbook_detail::DisplayWidth("Zürich – Sihl"), 13u);
}

// libxlsxwriter writes every number cell through emyg_dtoa: the shortest text that reads back as
// the same double, never printf's 16 digits.
TEST(WorkbookCellNumber, ShortestTextThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0x1.4e83cde1a3f29p+21, "2740345.7351759863"},  // 17 digits: "%.16G" loses the last
      {0.1, "0.1"},
      {-0.0, "-0"},
      {1e21, "1e+21"},
      {0x0.0000000000001p-1022, "5e-324"},
      {0x1.fffffffffffffp+1023, "1.7976931348623157e+308"},
      {-0x1p-1022, "-2.2250738585072014e-308"},
  };
  for (const auto& c : cases) {
    char buffer[32];
    emyg_dtoa(c.value, buffer);
    EXPECT_STREQ(buffer, c.text);
  }
}

std::string gPattern;
char* RecordingMkdtemp(char* pattern) {
  char* const made = ::mkdtemp(pattern);
  if (made != nullptr) gPattern = made;
  return made;
}
char* FullDiskMkdtemp(char*) {
  errno = ENOSPC;
  return nullptr;
}

// The process's open files (Linux).
std::size_t OpenFiles() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

std::string Finished(Workbook& workbook) {
  testing::TempFolder out;
  Failure failure;
  WriteChannel channel;
  InitWriteChannel(channel, failure);
  CreateForWriting(channel, out.File("book.xlsx"));
  const Status status = Finish(workbook, channel);
  EXPECT_FALSE(status.failed) << status.message;
  CloseChannel(channel);
  EXPECT_FALSE(HasFailed(failure));
  return testing::ReadBytes(out.File("book.xlsx"));
}

// The workbook and libxlsxwriter's temporaries live in a folder of mode 700 of the writer's own;
// it is gone after Finish and after Abandon (which closes every sheet's temporary, several sheets
// and a continued one among them), and the bytes go into the caller's channel.
TEST(WorkbookFolder, PrivateWhileWrittenGoneAfter) {
  for (const bool finish : {true, false}) {
    const std::size_t openBefore = OpenFiles();
    ReplacedCall mkdtemp(posix::Calls().mkdtemp, RecordingMkdtemp);
    gPattern.clear();
    Workbook workbook;
    ASSERT_FALSE(Create(workbook, {}).failed);
    ASSERT_FALSE(gPattern.empty());
    EXPECT_EQ(workbook.folder, gPattern);
    struct stat info;
    ASSERT_EQ(::stat(gPattern.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    workbook.sheetRows = 2;
    DeclareSheet(workbook, "sections", {"name"});
    const int sheet = DeclareSheet(workbook, "points", {"name", "z"});
    const Cell row[] = {TextCell("a"), NumberCell(1.5)};
    for (int n = 0; n < 3; ++n) AddRow(workbook, sheet, row);
    EXPECT_EQ(PartNames(workbook, sheet).size(), 3u);
    if (finish) {
      const std::string bytes = Finished(workbook);
      EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");  // a zip
    } else {
      Abandon(workbook);
    }
    EXPECT_FALSE(std::filesystem::exists(gPattern)) << gPattern;
    EXPECT_EQ(OpenFiles(), openBefore) << (finish ? "finished" : "abandoned");
  }
}

TEST(WorkbookFolder, FailureToMakeItIsTold) {
  ReplacedCall mkdtemp(posix::Calls().mkdtemp, FullDiskMkdtemp);
  Workbook workbook;
  const Status status = Create(workbook, {});
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.system.condition, platform::Condition::DiskFull);
  EXPECT_EQ(status.system.number, ENOSPC);
  EXPECT_EQ(workbook.book, nullptr);
  Abandon(workbook);  // harmless
}

// A sheet that gets more rows than a sheet holds goes on in NAME_2, NAME_3, ..., each a sheet of
// the workbook; another sheet keeps its one.
TEST(WorkbookSheets, ContinuedPastTheirRows) {
  Workbook workbook;
  workbook.sheetRows = 3;  // the header and two rows
  ASSERT_FALSE(Create(workbook, {}).failed);
  const int sections = DeclareSheet(workbook, "cross_sections", {"river"});
  const int points = DeclareSheet(workbook, "ground_points", {"point"});
  for (int n = 1; n <= 5; ++n) {
    const Cell row[] = {NumberCell(n)};
    AddRow(workbook, points, row);
  }
  const Cell section[] = {TextCell("North Creek")};
  AddRow(workbook, sections, section);
  EXPECT_EQ(PartNames(workbook, points),
            (std::vector<std::string>{"ground_points", "ground_points_2", "ground_points_3"}));
  EXPECT_EQ(PartNames(workbook, sections), std::vector<std::string>{"cross_sections"});
  const std::string bytes = Finished(workbook);
  // The zip's names are stored as they are: four sheets, no fifth.
  EXPECT_NE(bytes.find("xl/worksheets/sheet4.xml"), std::string::npos);
  EXPECT_EQ(bytes.find("xl/worksheets/sheet5.xml"), std::string::npos);
}

}  // namespace
}  // namespace veltra::workbook
