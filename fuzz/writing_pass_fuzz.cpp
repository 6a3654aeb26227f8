// The writing pass on random intermediate files: the two tables must hold exactly the lines of
// the model (text_models.h), and a pass that stops must stop with the model's failure, after
// exactly the lines the model wrote before it.
//
// Input: a byte for the reading buffer's size (at least 2 bytes, which the look-ahead of a CR LF
// needs), one each for the two tables' buffer sizes (0 gives the program's own sizes), then the
// content of dummy.out. The same three bytes choose the threads of the pass: one for most inputs
// (starting threads would cost most of the time of a run), three for one in eight, so that the
// hand-over between the reader, a worker and the writer is fuzzed too.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "tables/profile_writer.h"
#include "text_models.h"
#include "textio/write_channel.h"

namespace veltra::fuzz {
namespace {

// What a table holds: the text on the disk and the text still in its buffer, written out first.
std::string Written(WriteChannel& channel, const std::string& path) {
  FlushChannel(channel);
  return ReadWholeFile(path);
}

void Check(std::size_t readCapacity, std::size_t csvCapacity, std::size_t xyzCapacity,
           int threads, std::string_view pointFile) {
  const std::string pointPath = ScratchFile("dummy.out");
  const std::string csvPath = ScratchFile("t.csv");
  const std::string xyzPath = ScratchFile("t.xyz");
  WriteWholeFile(pointPath, pointFile);

  const std::string river = "North Creek";
  const std::string reach = "Upper, Reach";
  Failure failure;
  ReadChannel reading;
  WriteChannel csvChannel, xyzChannel;
  InitReadChannel(reading, failure, readCapacity);
  InitWriteChannel(csvChannel, failure, csvCapacity);
  InitWriteChannel(xyzChannel, failure, xyzCapacity);
  OpenForReading(reading, pointPath);
  CreateForWriting(csvChannel, csvPath);
  CreateForWriting(xyzChannel, xyzPath);
  Failure stopped;
  try {
    WriteProfiles({reading, csvChannel, xyzChannel, failure}, river, reach, threads);
  } catch (const RunStopped& stop) {
    stopped = stop.failure;
  }
  const std::string csv = Written(csvChannel, csvPath);
  const std::string xyz = Written(xyzChannel, xyzPath);
  CloseChannel(reading);
  CloseChannel(csvChannel);
  CloseChannel(xyzChannel);

  const WritingModel want = ModelWritingPass(pointFile, river, reach);
  FUZZ_CHECK(stopped.kind == want.failure.kind && stopped.error == want.failure.error,
             "dummy.out %s\nstopped with failure %d number %d, expected failure %d number %d",
             Printable(pointFile).c_str(), static_cast<int>(stopped.kind), stopped.error.number,
             static_cast<int>(want.failure.kind), want.failure.error.number);
  FUZZ_CHECK(csv == want.csv, "dummy.out %s\nCSV %s\nexpected %s", Printable(pointFile).c_str(),
             Printable(csv, 2000).c_str(), Printable(want.csv, 2000).c_str());
  FUZZ_CHECK(xyz == want.xyz, "dummy.out %s\nXYZ %s\nexpected %s", Printable(pointFile).c_str(),
             Printable(xyz, 2000).c_str(), Printable(want.xyz, 2000).c_str());
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // A table's buffer takes a whole number field at once, so it holds at least kMaxReserve.
  const auto tableCapacity = [](std::uint8_t b) {
    return b == 0 ? veltra::kWriteBufferSize : veltra::kMaxReserve + b;
  };
  const std::size_t readCapacity = data[0] == 0 ? veltra::kFileBufferSize : data[0] % 80 + 2;
  const int threads = (data[0] ^ data[1] ^ data[2]) % 8 == 7 ? 3 : 1;
  veltra::fuzz::Check(readCapacity, tableCapacity(data[1]), tableCapacity(data[2]), threads,
                      std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
  return 0;
}
