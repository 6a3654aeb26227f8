// The commit record's text: read back as written, whatever bytes its paths hold, and no record
// where a kill cut it short or it is another file.
#include "textio/commit_record.h"

#include <gtest/gtest.h>

#include <string>

namespace veltra {
namespace {

CommitRecord TwoOutputs() {
  CommitRecord record;
  // Names with blanks, digits after a blank, a line end and a length that looks like a number.
  record.entries.push_back({"out/12 reach.csv", "/data/12 reach.csv", "/data/12 reach.csv.tmp",
                            {2049, 123456789012}, true, {2049, 77}});
  record.entries.push_back({"out/a\nb.gpkg", "out/a\nb.gpkg", "out/a\nb.gpkg.tmp",
                            {18446744073709551615u, 1}, false, {}});
  return record;
}

bool operator==(const CommitRecordEntry& one, const CommitRecordEntry& other) {
  return one.finalPath == other.finalPath && one.targetPath == other.targetPath &&
         one.temporaryPath == other.temporaryPath && one.written == other.written &&
         one.hadEarlier == other.hadEarlier && one.earlier == other.earlier;
}

TEST(CommitRecord, ReadsBackAsWritten) {
  const CommitRecord written = TwoOutputs();
  CommitRecord read;
  ASSERT_TRUE(ParseCommitRecord(CommitRecordText(written), read));
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_TRUE(read.entries[0] == written.entries[0]);
  EXPECT_TRUE(read.entries[1] == written.entries[1]);
}

// Every text a kill can leave while the record is written is its beginning: none of them is a
// record, and each is told for what it is; nor is a record with anything after its end, nor
// another file.
TEST(CommitRecord, CutShortOrAnotherFileIsNoRecord) {
  const std::string text = CommitRecordText(TwoOutputs());
  CommitRecord read;
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(ParseCommitRecord(text.substr(0, length), read)) << length;
    EXPECT_TRUE(read.entries.empty()) << length;
    EXPECT_TRUE(BeginsAsCommitRecord(text.substr(0, length))) << length;
  }
  EXPECT_FALSE(ParseCommitRecord(text + "end\n", read));
  for (const std::string other : {"notes\n", "veltra commit record 2\n1\n", "# veltra"}) {
    EXPECT_FALSE(ParseCommitRecord(other, read)) << other;
    EXPECT_FALSE(BeginsAsCommitRecord(other)) << other;
  }
  EXPECT_FALSE(ParseCommitRecord("veltra commit record 1\n0\nend\n", read));
}

}  // namespace
}  // namespace veltra
