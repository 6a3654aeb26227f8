#include "support/run_fixture.h"

#include "export/export_scan.h"
#include "profile/profile_writer.h"
#include "textio/console.h"

namespace veltra::testing {

PassFixture::PassFixture() {
  InitRunState(run);
  RedirectConsole(run.failure, folder.File("console.txt"));
}

std::string PassFixture::Console() {
  CloseChannel(ConsoleOutput());
  return ReadBytes(folder.File("console.txt"));
}

namespace {
void SetBuffers(RunState& run, Buffers buffers) {
  InitReadChannel(run.reading, run.failure, buffers.reading);
  InitWriteChannel(run.writing, run.failure, buffers.writing);
  InitWriteChannel(run.xyz, run.failure, buffers.writing);
}
}  // namespace

ScanResult RunScan(std::string_view exportText, std::int32_t declaredCount, Buffers buffers) {
  PassFixture f;
  SetBuffers(f.run, buffers);
  WriteBytes(f.folder.File("export.txt"), exportText);
  f.run.DeclaredSectionCount = declaredCount;
  OpenForReading(f.run.reading, f.folder.File("export.txt"));
  CreateForWriting(f.run.writing, f.folder.File("dummy.out"));
  ScanExport(f.run);
  CloseChannel(f.run.reading);
  CloseChannel(f.run.writing);
  return {ReadBytes(f.folder.File("dummy.out")), f.Console()};
}

Tables RunWritingPass(std::string_view pointFile, std::string_view river, std::string_view reach,
                      Buffers buffers, int threads) {
  PassFixture f;
  SetBuffers(f.run, buffers);
  WriteBytes(f.folder.File("dummy.out"), pointFile);
  f.run.RiverName = river;
  f.run.ReachName = reach;
  OpenForReading(f.run.reading, f.folder.File("dummy.out"));
  CreateForWriting(f.run.writing, f.folder.File("t.csv"));
  CreateForWriting(f.run.xyz, f.folder.File("t.xyz"));
  if (threads > 0) {
    WriteProfilesOnThreads(f.run, threads);
  } else {
    WriteProfiles(f.run);
  }
  CloseChannel(f.run.reading);
  CloseChannel(f.run.writing);
  CloseChannel(f.run.xyz);
  f.Console();
  return {ReadBytes(f.folder.File("t.csv")), ReadBytes(f.folder.File("t.xyz"))};
}

}  // namespace veltra::testing
