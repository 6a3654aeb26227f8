/*
 * Runs a scan or a writing pass of the converter against real files and hands back the bytes it
 * produced. A run builds a fixture, sets the buffer sizes, writes the input text to a file, opens
 * the channels, calls the pass and reads the outputs back. The scan and the normal writing run
 * close their channels before reading, whereas the run to a stop reads while they are still open.
 */
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include "export/export_scan.h"
#include "tables/chunk_workers.h"
#include "tables/profile_writer.h"
#include "converter/failure_stop.h"
#include "textio/check_io.h"
#include "textio/console.h"
#include "textio/platform.h"

namespace veltra::testing {

PassFixture::PassFixture() {
  InitReadChannel(reading, failure);
  InitWriteChannel(writing, failure);
  InitWriteChannel(xyz, failure);
  RedirectConsole(failure, folder.File("console.txt"));
}

std::string PassFixture::Console() {
  CloseChannel(ConsoleOutput());
  return ReadBytes(folder.File("console.txt"));
}

namespace {
// Initialises again the channels the constructor has set up, so it must run before any of them is
// opened. Both tables get the same writing size.
void SetBuffers(PassFixture& f, Buffers buffers) {
  InitReadChannel(f.reading, f.failure, buffers.reading);
  InitWriteChannel(f.writing, f.failure, buffers.writing);
  InitWriteChannel(f.xyz, f.failure, buffers.writing);
}
}  // namespace

ScanResult RunScan(std::string_view exportText, std::int32_t declaredCount, Buffers buffers) {
  PassFixture f;
  SetBuffers(f, buffers);
  WriteBytes(f.folder.File("export.txt"), exportText);
  OpenForReading(f.reading, f.folder.File("export.txt"));
  CreateForWriting(f.writing, f.folder.File("dummy.out"));
  ScanExport({f.reading, f.writing, ConsoleOutput(), f.failure}, declaredCount);
  CloseChannel(f.reading);
  CloseChannel(f.writing);
  return {ReadBytes(f.folder.File("dummy.out")), f.Console()};
}

namespace {
// The channels of a writing pass over `pointFile`, opened, into t.csv and t.xyz.
void OpenWritingPass(PassFixture& f, std::string_view pointFile, Buffers buffers) {
  SetBuffers(f, buffers);
  WriteBytes(f.folder.File("dummy.out"), pointFile);
  OpenForReading(f.reading, f.folder.File("dummy.out"));
  CreateForWriting(f.writing, f.folder.File("t.csv"));
  CreateForWriting(f.xyz, f.folder.File("t.xyz"));
}
}  // namespace

Tables RunWritingPass(std::string_view pointFile, std::string_view river, std::string_view reach,
                      Buffers buffers, int threads) {
  PassFixture f;
  OpenWritingPass(f, pointFile, buffers);
  // A thread count of 0 or less becomes one derived from the processor count, at least 1.
  WriteProfiles({f.reading, f.writing, f.xyz, f.failure}, river, reach,
                threads > 0 ? threads : PassThreadCount(platform::ProcessorCount()));
  CloseChannel(f.reading);
  CloseChannel(f.writing);
  CloseChannel(f.xyz);
  // Called for the close alone, before the fixture's folder is removed; the text is dropped.
  f.Console();
  return {ReadBytes(f.folder.File("t.csv")), ReadBytes(f.folder.File("t.xyz"))};
}

namespace {

[[noreturn]] void ThrowPassStopped(const Failure& failure, std::uint32_t location) {
  throw PassStopped{failure, location};
}

}  // namespace

ThrowingStop::ThrowingStop() { InstallFailureStop(ThrowPassStopped); }
// Puts back StopConversion whatever was installed before, so an inner scope would end an outer
// one's throwing too.
ThrowingStop::~ThrowingStop() { InstallFailureStop(StopConversion); }

StoppedTables RunWritingPassToItsStop(std::string_view pointFile, Buffers buffers, int threads) {
  PassFixture f;
  OpenWritingPass(f, pointFile, buffers);
  StoppedTables stopped;
  try {
    // Lives inside the try block, so unwinding restores the converter's stop before the handler
    // runs.
    const ThrowingStop throwing;
    WriteProfiles({f.reading, f.writing, f.xyz, f.failure}, "R", "r", threads);
    // Reached only when the pass returns; the result then keeps location 0.
    ADD_FAILURE() << "the pass did not stop";
  } catch (const PassStopped& stop) {
    stopped.failure = stop.failure;
    stopped.location = stop.location;
  }
  // Closing the channels first would add buffered bytes to the tables.
  stopped.onDisk = {ReadBytes(f.folder.File("t.csv")), ReadBytes(f.folder.File("t.xyz"))};
  f.Console();
  return stopped;
}

}  // namespace veltra::testing
