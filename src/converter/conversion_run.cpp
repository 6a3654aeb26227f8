#include "converter/conversion_run.h"

#include <utility>

#include "export/export_header.h"
#include "export/export_scan.h"
#include "tables/chunk_workers.h"
#include "tables/profile_writer.h"
#include "converter/paths.h"
#include "converter/run_state.h"
#include "converter/settings.h"
#include "textio/check_io.h"
#include "textio/console.h"
#include "textio/platform.h"

namespace veltra {

namespace {

void ShowLine(std::string_view text, std::string_view path, const Failure& failure,
              CheckSite site = ThisSite()) {
  WriteChannel& out = ConsoleOutput();
  WriteText(out, text);
  WriteText(out, path);
  EndLine(out);
  CheckIo(failure, site);
}

}  // namespace

int RunConversion() {
  static RunState run;  // the channel buffers live here for the whole run
  OpenConsole(run.failure);
  InitRunState(run);
  WriteChannel& out = ConsoleOutput();

  LoadSettings(run);

  // The export path is shown, and the user has answered, before the export is first opened.
  ShowLine("Reading ", ExportPath(run), run.failure);
  ShowLine("Press a key to continue...", "", run.failure);
  WaitForLine();
  CheckIo(run.failure);

  // Header pass. The export is read twice, by this pass and the scan pass: one that gives its
  // data only once (a pipe, a FIFO, a device such as /dev/stdin on a pipe) is refused before the
  // first, as a file the run may not read, rather than giving tables of a drained pipe or
  // waiting for a writer at the second opening. A FIFO is refused before it is opened, whose
  // opening would wait for a writer that may never come.
  if (WithinPathLimit(ExportPath(run), run.failure)) {
    if (platform::IsFifo(ExportPath(run))) {
      RecordOpenFailure(run.failure, {platform::Condition::AccessDenied, 0}, ExportPath(run));
    } else {
      OpenForReading(run.reading, ExportPath(run));
    }
  }
  CheckIo(run.failure);
  if (!ReadsRegularFile(run.reading))
    RecordOpenFailure(run.failure, {platform::Condition::AccessDenied, 0}, ExportPath(run));
  CheckIo(run.failure);
  ExportHeader header = ReadExportHeader(run.reading, run.failure);
  run.DeclaredSectionCount = header.DeclaredSectionCount;
  run.RiverName = std::move(header.RiverName);
  run.ReachName = std::move(header.ReachName);
  CloseChannel(run.reading);
  CheckIo(run.failure);

  // Scan pass: the export again from its first line, into the intermediate file.
  if (WithinPathLimit(ExportPath(run), run.failure)) {
    OpenForReading(run.reading, ExportPath(run));
  }
  CheckIo(run.failure);
  if (WithinPathLimit(IntermediatePath(run), run.failure)) {
    CreateForWriting(run.writing, IntermediatePath(run));
  }
  CheckIo(run.failure);
  run.SectionsFound = ScanExport({run.reading, run.writing, out, run.failure},
                                 run.DeclaredSectionCount);
  EndLine(out);
  CheckIo(run.failure);
  CloseChannel(run.reading);
  CheckIo(run.failure);
  CloseChannel(run.writing);
  CheckIo(run.failure);

  // Writing pass: the intermediate file into the two tables. Each "Writing " line is shown only
  // once its table exists.
  if (WithinPathLimit(IntermediatePath(run), run.failure)) {
    OpenForReading(run.reading, IntermediatePath(run));
  }
  CheckIo(run.failure);
  if (WithinPathLimit(CsvPath(run), run.failure)) CreateForWriting(run.writing, CsvPath(run));
  CheckIo(run.failure);
  ShowLine("Writing ", CsvPath(run), run.failure);
  if (WithinPathLimit(XyzPath(run), run.failure)) CreateForWriting(run.xyz, XyzPath(run));
  CheckIo(run.failure);
  ShowLine("Writing ", XyzPath(run), run.failure);
  WriteProfiles({run.reading, run.writing, run.xyz, run.failure}, run.RiverName, run.ReachName,
                PassThreadCount(platform::ProcessorCount()));
  CloseChannel(run.reading);
  CheckIo(run.failure);
  CloseChannel(run.writing);
  CheckIo(run.failure);
  CloseChannel(run.xyz);
  CheckIo(run.failure);

  ShowLine("End of program, press any key...", "", run.failure);
  WaitForLine();
  CheckIo(run.failure);

  // Redirected console text is still buffered: a run whose own report could not be written out
  // has not completed.
  FlushChannel(out);
  CheckIo(run.failure);
  return 0;
}

}  // namespace veltra
