// The commit record of a set of outputs (output_set.h): what a set is about to rename, written
// beside its first output and given to the disk before the first rename, so that a run that
// finds it after a kill or a power loss can tell which renames were done and finish the others.
// Its text: a first line that says what the file is, the count of outputs, then for each the
// identity of its new file and of the earlier file at its name (if any) and its three paths,
// each as its length in bytes and the bytes (a path may hold any byte but NUL), and a last line
// "end": a record cut short by a kill while it was written lacks it and is no record (nothing
// was renamed then). Plain text and plain code; the files are the platform layer's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "textio/platform.h"

namespace veltra {

struct CommitRecordEntry {
  std::string finalPath;      // as the caller named the output, for the messages
  std::string targetPath;     // where it goes: its links followed
  std::string temporaryPath;  // the new file's name until it takes targetPath
  platform::FileIdentity written;  // the new file
  bool hadEarlier = false;         // a file had targetPath when the record was written
  platform::FileIdentity earlier;  // that file
};

struct CommitRecord {
  std::vector<CommitRecordEntry> entries;  // in the order of the renames
};

std::string CommitRecordText(const CommitRecord& record);

// True where `text` is a record's beginning, or begins as one: what a record that a kill cut
// short as it was written holds (empty, if it came before the first byte).
bool BeginsAsCommitRecord(std::string_view text);

// False where `text` is no whole record: cut short, anything after its end, or not a record.
bool ParseCommitRecord(std::string_view text, CommitRecord& record);

}  // namespace veltra
