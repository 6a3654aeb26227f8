// The outputs of one conversion committed as one set: every name holds the earlier output or
// every name the new one, never a mix. Each output is written into a temporary file beside its
// final name (the final name with ".tmp"), held open and locked from its creation to the end of
// the commit, so that a second run writing the same outputs fails instead of mixing its files
// with this run's, and a run killed leaves one temporary per output that the next run takes
// over. The commit looks at every final name first (a folder, a read-only file, a file held by
// another program fail before anything is renamed), gives every file to the disk, then renames
// each by the file written (never a file that took the temporary's name meanwhile), keeping the
// earlier file so that it is put back should a later rename fail; then the folders are given
// to the disk. A replaced output keeps the permissions of the one it replaces; a final name that
// is a symbolic link is replaced through it, the link staying. Interruptions are held while a
// temporary is created and while the set is committed (platform::HoldInterrupts).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/platform.h"
#include "textio/system_error.h"
#include "textio/write_channel.h"

namespace veltra {

struct PendingOutput {
  std::string finalPath;      // as the caller named it, for the messages
  std::string targetPath;     // where the output goes: finalPath with its links followed
  std::string temporaryPath;  // targetPath + ".tmp"
  platform::File file;
  platform::FileIdentity identity;  // of the temporary, as created
  bool open = false;  // the temporary is open, locked and this set's
  platform::OutputTarget target;
  platform::OutputPlacement placement = platform::OutputPlacement::Created;
  bool placed = false;  // it has its final name (during the commit)
  platform::InterruptRemoval removal;
};

// What a name of a set holds after a commit whose putting back failed.
enum class OutputHolds { Earlier, New };

// Why a set failed, and where.
enum class OutputStep {
  None,
  Create,        // creating the temporary (Condition::Busy with number 0: another run holds it)
  Check,         // looking at the final name: a folder, a read-only file, a held file
  Sync,          // giving a file or a folder to the disk
  Replaced,      // the temporary's name no longer names the file written (error: NotFound)
  Rename,        // the output taking its final name
};

struct OutputSetFailure {
  OutputStep step = OutputStep::None;
  platform::SystemError error;
  std::string path;  // the final name of the output concerned, as the caller named it
  std::string temporaryPath;  // its temporary's (empty where the failure came before it had one)
  // Putting the earlier outputs back failed too: then each output's final name (as the caller
  // named it) and content, in the order of the outputs, and the first failure of the putting
  // back.
  bool mixed = false;
  std::vector<std::string> names;
  std::vector<OutputHolds> holds;
  // For a name that holds the new output: where its earlier file is now (its temporary's
  // name), or empty where there was none or it is gone.
  std::vector<std::string> earlierAt;
  platform::SystemError putBackError;
};

struct OutputSet {
  // Each in place, for the interruption list holds them.
  std::vector<std::unique_ptr<PendingOutput>> outputs;
  OutputSetFailure failure;
};

inline bool HasFailed(const OutputSet& set) { return set.failure.step != OutputStep::None; }

// Adds the output `finalPath` and creates its temporary; false when that fails (set.failure
// tells). The caller writes the temporary through AttachOutput, or by its path
// (TemporaryPathOf) by other means, closing it before the commit.
bool AddOutput(OutputSet& set, std::string_view finalPath);
const std::string& TemporaryPathOf(const OutputSet& set, std::size_t output);
// From now on `channel` writes into the temporary of output `output`; closing the channel
// writes its text out and leaves the file to the set.
void AttachOutput(OutputSet& set, std::size_t output, WriteChannel& channel);

// Every output takes its final name, or none does; false when none did (or, with
// failure.mixed, when putting back failed as well). The temporaries are closed and gone after
// it either way.
bool CommitOutputs(OutputSet& set);

// Removes what is left of the temporaries (an output the set did not commit); for a set given
// up, and harmless after a commit.
void DiscardOutputs(OutputSet& set);

}  // namespace veltra
