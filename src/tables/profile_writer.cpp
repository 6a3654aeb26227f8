#include "tables/profile_writer.h"

#include "tables/point_file_source.h"
#include "tables/table_pass.h"

namespace veltra {

namespace {

// The reading channel's own failure record, given back when the pass ends, however it ends.
struct ReadingApart {
  ReadChannel& in;
  Failure& failure;
  ~ReadingApart() { RecordFailuresIn(in, failure); }
};

}  // namespace

void WriteProfiles(const ProfileChannels& channels, std::string_view RiverName,
                   std::string_view ReachName, int threads) {
  // The reading records its failures apart, as it runs ahead of the writing.
  Failure readFailure;
  RecordFailuresIn(channels.pointFile, readFailure);
  const ReadingApart readingApart{channels.pointFile, channels.failure};
  PointFileSource source{channels.pointFile, readFailure, {}};
  const TablePass pass{channels.csv, channels.xyz, channels.failure, {RiverName, ReachName},
                       threads};
  WriteTables(pass, PointFileChunks(source), readFailure);
}

}  // namespace veltra
