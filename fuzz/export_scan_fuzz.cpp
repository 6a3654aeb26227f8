// The scan pass on random exports: dummy.out must hold exactly the block lines, each with the
// commas removed from its 7th character on, under one marker line per block, and the console
// one "Cross-Section " line per block (text_models.h gives the rules the model follows).
//
// Input: a byte for the reading buffer's size (at least 2 bytes, which the look-ahead of a CR LF
// needs), one for the writing buffer's size (0 gives the program's own sizes; small ones make
// lines straddle refills and flushes), four bytes of the declared count (little-endian), then
// the export.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "export/export_scan.h"
#include "fuzz_support.h"
#include "text_models.h"
#include "textio/console.h"

static_assert(std::endian::native == std::endian::little, "the inputs hold little-endian counts");

namespace veltra::fuzz {
namespace {

void Check(std::size_t readCapacity, std::size_t writeCapacity, std::int32_t declared,
           std::string_view exportData) {
  const std::string exportPath = ScratchFile("export.txt");
  const std::string pointPath = ScratchFile("dummy.out");
  const std::string consolePath = ScratchFile("console.txt");
  WriteWholeFile(exportPath, exportData);

  Failure failure;
  ReadChannel reading;
  WriteChannel writing;
  InitReadChannel(reading, failure, readCapacity);
  InitWriteChannel(writing, failure, writeCapacity);
  RedirectConsole(failure, consolePath);
  OpenForReading(reading, exportPath);
  CreateForWriting(writing, pointPath);
  std::int64_t SectionsFound = 0;
  try {
    SectionsFound = ScanExport({reading, writing, ConsoleOutput(), failure}, declared);
  } catch (const RunStopped& stop) {
    FUZZ_CHECK(false, "the scan stopped with failure %d number %d",
               static_cast<int>(stop.failure.kind), stop.failure.error.number);
  }
  CloseChannel(reading);
  CloseChannel(writing);
  CloseChannel(ConsoleOutput());
  FUZZ_CHECK(!HasFailed(failure), "failure %d number %d", static_cast<int>(failure.kind),
             failure.error.number);

  const ScanModel want = ModelScan(exportData, declared);
  const std::string pointFile = ReadWholeFile(pointPath);
  FUZZ_CHECK(pointFile == want.pointFile, "export %s (declared %d)\ndummy.out %s\nexpected  %s",
             Printable(exportData).c_str(), declared, Printable(pointFile).c_str(),
             Printable(want.pointFile).c_str());
  const std::string consoleText = ReadWholeFile(consolePath);
  FUZZ_CHECK(consoleText == want.console, "export %s\nconsole %s\nexpected %s",
             Printable(exportData).c_str(), Printable(consoleText).c_str(),
             Printable(want.console).c_str());
  FUZZ_CHECK(SectionsFound == want.blocks, "%lld sections found, %lld blocks",
             static_cast<long long>(SectionsFound), static_cast<long long>(want.blocks));
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::size_t readCapacity = data[0] == 0 ? veltra::kFileBufferSize : data[0] % 64 + 2;
  // A writing buffer holds at least what one Reserve may ask for.
  const std::size_t writeCapacity =
      data[1] == 0 ? veltra::kWriteBufferSize : veltra::kMaxReserve + data[1];
  std::int32_t declared;
  std::memcpy(&declared, data + 2, 4);
  veltra::fuzz::Check(readCapacity, writeCapacity, declared,
                      std::string_view(reinterpret_cast<const char*>(data) + 6, size - 6));
  return 0;
}
